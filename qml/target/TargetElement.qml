import QtQuick 2.3
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.1
import "../misc"

// One chart of the catalogue with its data. Once the job holds it, the card is framed, says so,
// counts the job's instances of it and offers to add or remove one.
Rectangle {
    id: element
    objectName: "targetCard_" + name
    property string name: ""
    property string manufacturer: ""
    property string targetModel: ""
    property string referenceName: ""
    // False once a job chose another reference for the chart: the next job takes that one.
    property bool referenceIsDefault: true
    property string referenceFolder: ""
    property int patches: 0
    property int columns: 0
    property int rows: 0
    property string colorSpace: ""
    property string icon: ""
    // The job's targets of this name; read again whenever the job's target list changes.
    readonly property int instances: countInstances(currentJob.targets)
    readonly property bool selected: instances > 0
    // SELECT and the "add" line both ask for one more instance.
    signal addPressed()
    signal removePressed()

    function countInstances(jobTargets) {
        return name !== "" ? VelmorixQt.targetMultiplicity(name) : 0;
    }

    width: props.u350
    height: props.u300
    radius: props.u5
    color: "white"
    border.color: selected ? "#E65100" : "#CFD8DC"
    border.width: selected ? 2 : 1

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: props.u10
        spacing: props.u5
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: props.u10
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: props.u5
                Image {
                    objectName: "targetPicture_" + element.name
                    Layout.preferredWidth: props.u120
                    Layout.preferredHeight: props.u120
                    fillMode: Image.PreserveAspectFit
                    source: element.icon
                    asynchronous: true
                    // A chart whose picture is missing shows the program's stand-in.
                    onStatusChanged: if (status === Image.Error) source = "qrc:/images/wrong-image.png"
                }
                IconButton {
                    objectName: "referenceFile_" + element.name
                    iconName: "reference-file"
                    toolTip: qsTr("Choose the reference file")
                    onClicked: referenceDialog.openOnReferences()
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0
                VText {
                    Layout.fillWidth: true
                    text: element.name
                    font.pixelSize: props.FT_18
                    font.weight: Font.Medium
                    Tip { text: parent.truncated ? parent.text : "" }
                }
                Repeater {
                    model: [[qsTr("MANUFACTURER"), element.manufacturer], [qsTr("MODEL"), element.targetModel],
                            [element.referenceIsDefault ? qsTr("DEFAULT REFERENCE") : qsTr("LAST CHOSEN REFERENCE"), element.referenceName], [qsTr("PATCHES"), element.patches],
                            [qsTr("COLUMNS"), element.columns], [qsTr("ROWS"), element.rows],
                            [qsTr("COLOR SPACE"), element.colorSpace]]
                    delegate: VText {
                        Layout.fillWidth: true
                        text: modelData[0] + "   " + modelData[1]
                        font.pixelSize: props.FT_14
                        // A long name (the reference's, above all) is cut: the tip shows it whole.
                        Tip { text: parent.truncated ? String(modelData[1]) : "" }
                    }
                }
            }
        }
        VButton {
            objectName: "addTarget_" + element.name
            visible: element.selected
            Layout.fillWidth: true
            Layout.preferredHeight: props.u30
            iconName: "add"
            text: qsTr("CLICK TO ADD MORE INSTANCES")
            fontSize: props.FT_14
            onClicked: element.addPressed()
        }
        VButton {
            objectName: "removeTarget_" + element.name
            visible: element.selected
            Layout.fillWidth: true
            Layout.preferredHeight: props.u30
            iconName: "remove"
            text: qsTr("CLICK TO DESELECT / REMOVE INSTANCES")
            fontSize: props.FT_14
            onClicked: element.removePressed()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: props.u10
            VButton {
                objectName: "selectTarget_" + element.name
                Layout.preferredWidth: props.u200
                text: element.selected ? qsTr("ALREADY SELECTED") : qsTr("SELECT")
                primary: !element.selected
                checked: element.selected
                onClicked: if (!element.selected) element.addPressed()
            }
            Item { Layout.fillWidth: true }
            // How many times the job holds this chart.
            Rectangle {
                visible: element.selected
                Layout.preferredWidth: props.u35
                Layout.preferredHeight: props.u35
                radius: width / 2
                color: "#E65100"
                VText {
                    objectName: "targetInstances_" + element.name
                    anchors.centerIn: parent
                    text: element.instances
                    color: "white"
                    font.pixelSize: props.FT_18
                    font.weight: Font.Bold
                }
            }
        }
    }
    FileDialog {
        id: referenceDialog
        title: qsTr("Please choose a reference file")
        selectMultiple: false
        // The desktop's dialogue takes a folder only once it is open: given before, it opens
        // on the program's working folder.
        function openOnReferences() {
            open();
            folder = element.referenceFolder;
        }
        onAccepted: VelmorixQt.changeTargetReferenceFile(element.name, String(fileUrl))
    }
}
