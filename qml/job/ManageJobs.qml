import QtQuick 2.3
import VelmorixLists 1.0
import "../misc"
import "../bottom"
import "qrc:/qml/script.js" as Script

// The job editor: every job as a tile with its tools; tiles are moved by their handle.
Rectangle {
    id: page
    color: "#ECEFF1"
    readonly property int count: jobs.count

    JobsModel { id: jobs; xml: allJobs.xml }

    function edit(name) {
        if (VelmorixQt.setCurrentJob(name, "edit", false))
            VelmorixQt.refreshCurrentJob4UI();
        Script.goSelectTargets();
    }
    function askDuplicate(name) {
        duplicateDialog.source = name;
        duplicateDialog.open(name + " " + qsTr("Copy"));
    }
    // A name in use is refused before the program is asked, so no job is written over.
    function duplicate(newName) {
        if (VelmorixQt.doesJobExist(newName)) {
            duplicateDialog.error = qsTr("A job with the same name already exists!");
            return false;
        }
        VelmorixQt.duplicateJob(duplicateDialog.source, newName);
        if (!VelmorixQt.doesJobExist(newName))
            return false;
        duplicateDialog.close();
        return true;
    }
    function askDelete(name) {
        deleteAlert.jobName = name;
        deleteAlert.open();
    }

    JobToolbar { id: toolbar; width: parent.width; objectName: "manageJobToolbar" }

    GridView {
        id: grid
        objectName: "manageJobsGrid"
        anchors.top: toolbar.bottom
        anchors.bottom: bottomBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: props.u20
        cellWidth: props.u280
        cellHeight: props.u400
        clip: true
        model: jobs
        // The tile whose handle is pressed, and the tile it is dragged over: -1 while no drag.
        property int dragFrom: -1
        property int dragTo: -1
        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight
            JobTileView {
                id: tile
                anchors.horizontalCenter: parent.horizontalCenter
                jobName: model.jobName
                cameraModel: model.modelName
                referenceName: model.referenceName
                profileType: model.profileType
                calculationSet: model.calculationSet
                qcSet: model.qcSet
                targetsCount: Number(model.targetsCount) || 0
                targetIndex: Number(model.currentTargetIndex) || 0
                jobEnabled: model.enabled
                showSwitch: true
                acceptsShots: false
                current: index === allJobs.currentIndex
            }
            Row {
                anchors.top: tile.bottom
                anchors.topMargin: props.u5
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: props.u5
                IconButton {
                    objectName: "editJob_" + model.jobName
                    iconName: "edit"
                    toolTip: qsTr("Edit the job")
                    onClicked: page.edit(model.jobName)
                }
                IconButton {
                    objectName: "duplicateJob_" + model.jobName
                    iconName: "duplicate"
                    toolTip: qsTr("Duplicate the job")
                    onClicked: page.askDuplicate(model.jobName)
                }
                IconButton {
                    objectName: "moveJob_" + model.jobName
                    iconName: "move"
                    toolTip: qsTr("Drag to move the job")
                    // Tiles keep the order the user gives them only in the fixed sorting.
                    enabled: !toolbar.sortingAuto
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.SizeAllCursor
                        // The drag moves the tile, not the view.
                        preventStealing: true
                        onPressed: {
                            VelmorixQt.movedJobReset();
                            grid.dragFrom = index;
                            grid.dragTo = index;
                        }
                        onPositionChanged: {
                            var p = mapToItem(grid.contentItem, mouse.x, mouse.y);
                            var target = grid.indexAt(p.x, p.y);
                            if (target >= 0 && target !== grid.dragTo) {
                                grid.dragTo = target;
                                VelmorixQt.movedJobPrepare(model.jobName, grid.dragFrom, target);
                            }
                        }
                        onReleased: {
                            if (grid.dragTo !== grid.dragFrom) {
                                VelmorixQt.movedJobNow();
                                // The tiles are shown in the new order.
                                VelmorixQt.applySortedJobsList(true, true);
                            }
                            grid.dragFrom = -1;
                            grid.dragTo = -1;
                        }
                        // A drag taken away from the handle moves nothing.
                        onCanceled: {
                            grid.dragFrom = -1;
                            grid.dragTo = -1;
                        }
                    }
                }
                IconButton {
                    objectName: "exportJob_" + model.jobName
                    iconName: "export"
                    toolTip: qsTr("Export the job")
                    onClicked: Script.showGenericAlert(qsTr("Not Implemented"), qsTr("Jobs cannot be exported yet."))
                }
                IconButton {
                    objectName: "deleteJob_" + model.jobName
                    iconName: "delete"
                    toolTip: qsTr("Delete the job")
                    onClicked: page.askDelete(model.jobName)
                }
            }
        }
    }
    VText {
        objectName: "manageNoJobs"
        anchors.centerIn: grid
        visible: jobs.status === XmlListModel.Ready && jobs.count === 0
        text: qsTr("Press NEW to create your first job")
        color: "#78909C"
        font.pixelSize: props.FT_20
    }
    BottomBar {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
        editing: true
    }

    NameDialog {
        id: duplicateDialog
        objectName: "duplicateJobDialog"
        parent: pageArea
        property string source: ""
        title: qsTr("TYPE NEW JOBNAME")
        onAccepted: page.duplicate(name)
    }
    AlertBox {
        id: deleteAlert
        objectName: "deleteJobAlert"
        parent: pageArea
        property string jobName: ""
        title: qsTr("DELETE JOB") + " \"" + jobName + "\""
        message: qsTr("If you delete this Job all settings and information will be lost. Are you sure ?")
        iconName: "delete"
        rejectText: qsTr("CANCEL")
        acceptText: qsTr("DELETE")
        onAccepted: {
            VelmorixQt.deleteJob(jobName);
            if (VelmorixQt.doesJobExist(jobName)) {
                cannotDelete.message = qsTr("The file of the job \"%1\" could not be removed; the job is kept.").arg(jobName);
                cannotDelete.open();
            }
        }
    }
    AlertBox {
        id: cannotDelete
        objectName: "cannotDeleteJobAlert"
        parent: pageArea
        title: qsTr("This Job cannot be Deleted")
    }
}
