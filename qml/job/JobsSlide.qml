import QtQuick 2.3
import "../misc"
import "../bottom"
import "qrc:/qml/script.js" as Script

// The enabled jobs one at a time, with a strip to page through them. It shows the program's
// current job, however that was chosen; a job paged to becomes the current one.
Rectangle {
    id: page
    color: "#ECEFF1"
    // The strip leads and the slider follows it.
    function followCurrent() {
        var index = allEnabledJobs.currentIndex;
        if (jobs.settled && index >= 0 && index < jobs.count)
            strip.currentIndex = index;
    }
    onVisibleChanged: if (visible) followCurrent()
    JobsModel {
        id: jobs
        xml: allEnabledJobs.xml
        onSettledChanged: if (settled) page.followCurrent()
    }
    Connections {
        target: VelmorixQt
        function onCurrentJobIndexChanged() { page.followCurrent() }
    }

    ListView {
        id: slider
        objectName: "jobsSlider"
        anchors.top: parent.top
        anchors.topMargin: props.u20
        anchors.bottom: strip.top
        anchors.bottomMargin: props.u10
        width: parent.width
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        currentIndex: strip.currentIndex
        clip: true
        model: jobs
        delegate: Item {
            width: slider.width
            height: slider.height
            JobTileView {
                anchors.centerIn: parent
                jobName: model.jobName
                cameraModel: model.modelName
                referenceName: model.referenceName
                profileType: model.profileType
                calculationSet: model.calculationSet
                qcSet: model.qcSet
                targetsCount: Number(model.targetsCount) || 0
                targetIndex: Number(model.currentTargetIndex) || 0
                current: true
            }
        }
        // While the jobs reload, the slider moves through rows that come and go: that is not the
        // user's choice.
        onCurrentIndexChanged: {
            strip.currentIndex = currentIndex;
            if (page.visible && jobs.count > 0 && jobs.settled)
                VelmorixQt.setCurrentEnabledJobByIndex(currentIndex, "FrontPage", false);
        }
    }
    IconButton {
        objectName: "jobsSlideBack"
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: slider.verticalCenter
        iconName: "back"
        toolTip: qsTr("Previous job")
        enabled: slider.currentIndex > 0
        onClicked: slider.decrementCurrentIndex()
    }
    IconButton {
        objectName: "jobsSlideNext"
        anchors.right: parent.right
        anchors.rightMargin: props.u20
        anchors.verticalCenter: slider.verticalCenter
        iconName: "next"
        toolTip: qsTr("Next job")
        enabled: slider.currentIndex < jobs.count - 1
        onClicked: slider.incrementCurrentIndex()
    }
    // Jobs switched off in the job editor are still jobs: the slide says where they are.
    JobsModel { id: everyJob; xml: allJobs.xml }
    VText {
        objectName: "slideNoJobs"
        anchors.centerIn: slider
        visible: jobs.settled && jobs.count === 0
        text: everyJob.count === 0 ? qsTr("Press NEW to create your first job")
                                   : qsTr("No job is switched on: switch one on in the JOB EDITOR, or press NEW")
        color: "#78909C"
        font.pixelSize: props.FT_20
    }
    JobsNavigation {
        id: strip
        objectName: "jobsNavigation"
        model: jobs
        anchors.bottom: bottomBar.top
        anchors.bottomMargin: props.u10
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - props.u40, count * props.u90)
        height: props.u100
    }
    BottomBar {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
