import QtQuick 2.3
import VelmorixLists 1.0
import "../misc"
import "../job"
import "qrc:/qml/script.js" as Script

// The catalogue of charts for the current job; then the job is saved, profiled or refined.
Rectangle {
    id: page
    color: "#ECEFF1"
    readonly property int count: targets.count

    function showTargets() {
        further.visible = false;
        expert.visible = false;
    }
    // A second target, or a second instance of the one target, makes a multitargeting job:
    // asked first.
    function addTarget(name) {
        if (Number(currentJob.targetCount) === 1) {
            attention.targetName = name;
            attention.open();
            return;
        }
        VelmorixQt.targetSelected(name);
    }
    // Saving or profiling the job, once its targets (and expert settings) are chosen.
    function showFurther() {
        Script.setMainTitle(Script.jobTitle(qsTr("Select your Target")));
        expert.visible = false;
        further.visible = true;
    }
    function showExpert() {
        Script.setMainTitle(Script.jobTitle(qsTr("Expert Mode - Define your Custom Information")));
        further.visible = false;
        expert.visible = true;
    }

    XmlListModel {
        id: targets
        xml: allTargets.xml
        query: "/targets/target"
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "manufacturer"; query: "manufacturer/string()" }
        XmlRole { name: "modelName"; query: "model/string()" }
        XmlRole { name: "referenceName"; query: "referenceName/string()" }
        XmlRole { name: "referenceIsDefault"; query: "referenceIsDefault/string()" }
        XmlRole { name: "referenceFolder"; query: "referenceFolder/string()" }
        XmlRole { name: "patches"; query: "patches/number()" }
        XmlRole { name: "columns"; query: "columns/number()" }
        XmlRole { name: "rows"; query: "rows/number()" }
        XmlRole { name: "profileType"; query: "profileType/string()" }
        XmlRole { name: "calculationSet"; query: "calculationSet/string()" }
        XmlRole { name: "qcSet"; query: "qcSet/string()" }
        XmlRole { name: "targetIcon"; query: "targetIcon/string()" }
    }

    GridView {
        id: grid
        objectName: "targetsGrid"
        anchors.fill: parent
        anchors.margins: props.u20
        anchors.bottomMargin: props.u90
        cellWidth: props.u370
        cellHeight: props.u320
        clip: true
        model: targets
        delegate: TargetElement {
            name: model.name
            manufacturer: model.manufacturer
            targetModel: model.modelName
            referenceName: model.referenceName
            referenceIsDefault: model.referenceIsDefault !== "false"
            referenceFolder: model.referenceFolder
            patches: model.patches
            columns: model.columns
            rows: model.rows
            colorSpace: model.profileType
            icon: model.targetIcon
            onAddPressed: page.addTarget(name)
            onRemovePressed: VelmorixQt.targetUnselected(name)
        }
    }
    VText {
        objectName: "noTargets"
        anchors.centerIn: grid
        visible: targets.status === XmlListModel.Ready && targets.count === 0
        text: qsTr("No targets are installed")
        color: "#78909C"
        font.pixelSize: props.FT_20
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: props.u70
        color: "white"
        VButton {
            objectName: "selectTargetsBack"
            anchors.left: parent.left
            anchors.leftMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("BACK")
            iconName: "back"
            onClicked: {
                VelmorixQt.reloadJob(currentJob.name);
                Script.goManageJobs();
            }
        }
        VButton {
            objectName: "selectTargetsNext"
            anchors.right: parent.right
            anchors.rightMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("NEXT")
            iconName: "next"
            primary: true
            enabled: currentJob.targetCount > 0
            onClicked: page.showFurther()
        }
    }
    SelectTargetsFurther {
        id: further
        objectName: "selectTargetsFurther"
        anchors.fill: parent
        visible: false
        onExpertPressed: page.showExpert()
    }
    JobSettingsPage {
        id: expert
        objectName: "jobExpertPage"
        anchors.fill: parent
        visible: false
        onBackPressed: Script.goSelectTargets()
        onSavePressed: page.showFurther()
    }
    AlertBox {
        id: attention
        objectName: "multiTargetAlert"
        parent: pageArea
        property string targetName: ""
        title: qsTr("ATTENTION")
        message: qsTr("If you select more than one Target your current Job will be a Multitargeting Job")
        rejectText: qsTr("CANCEL")
        acceptText: qsTr("CONTINUE")
        onAccepted: VelmorixQt.targetSelected(targetName)
    }
}
