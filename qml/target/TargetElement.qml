import QtQuick 2.3
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.1
import "../misc"

// One chart of the catalogue with its data; selects, adds instances or deselects it.
Rectangle {
    id: element
    property string name: ""
    property string manufacturer: ""
    property string targetModel: ""
    property string referenceName: ""
    property string referenceFolder: ""
    property int patches: 0
    property int columns: 0
    property int rows: 0
    property string colorSpace: ""
    property string icon: ""
    property bool selected: false
    signal selectPressed()
    signal addPressed()
    signal removePressed()

    width: props.u350
    height: props.u260
    radius: props.u5
    color: "white"
    border.color: selected ? "#E65100" : "#CFD8DC"
    border.width: selected ? 2 : 1

    RowLayout {
        anchors.fill: parent
        anchors.margins: props.u10
        spacing: props.u10
        Image {
            objectName: "targetPicture_" + element.name
            Layout.preferredWidth: props.u120
            Layout.preferredHeight: props.u120
            Layout.alignment: Qt.AlignTop
            fillMode: Image.PreserveAspectFit
            source: element.icon
            asynchronous: true
            // A chart whose picture is missing shows the program's stand-in.
            onStatusChanged: if (status === Image.Error) source = "qrc:/images/wrong-image.png"
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            VText {
                Layout.fillWidth: true
                text: element.name
                font.pixelSize: props.FT_18
                font.weight: Font.Medium
            }
            Repeater {
                model: [[qsTr("MANUFACTURER"), element.manufacturer], [qsTr("MODEL"), element.targetModel],
                        [qsTr("DEFAULT REFERENCE"), element.referenceName], [qsTr("PATCHES"), element.patches],
                        [qsTr("COLUMNS"), element.columns], [qsTr("ROWS"), element.rows],
                        [qsTr("COLOR SPACE"), element.colorSpace]]
                delegate: VText {
                    Layout.fillWidth: true
                    text: modelData[0] + "   " + modelData[1]
                    font.pixelSize: props.FT_14
                }
            }
            Item { Layout.fillHeight: true }
            IconButton {
                objectName: "referenceFile_" + element.name
                iconName: "reference-file"
                onClicked: referenceDialog.open()
            }
        }
    }
    Row {
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.margins: props.u10
        spacing: props.u5
        VButton {
            objectName: "selectTarget_" + element.name
            text: element.selected ? qsTr("ALREADY SELECTED") : qsTr("SELECT")
            width: props.u150
            primary: !element.selected
            checked: element.selected
            onClicked: if (!element.selected) element.selectPressed()
        }
        IconButton {
            objectName: "addTarget_" + element.name
            visible: element.selected
            iconName: "add"
            toolTip: qsTr("CLICK TO ADD MORE INSTANCES")
            onClicked: element.addPressed()
        }
        IconButton {
            objectName: "removeTarget_" + element.name
            visible: element.selected
            iconName: "remove"
            toolTip: qsTr("CLICK TO DESELECT / REMOVE INSTANCES")
            onClicked: element.removePressed()
        }
    }
    FileDialog {
        id: referenceDialog
        title: qsTr("Please choose a reference file")
        folder: element.referenceFolder
        selectMultiple: false
        onAccepted: VelmorixQt.changeTargetReferenceFile(element.name, String(fileUrl))
    }
}
