import QtQuick 2.3
import QtQuick.Controls 1.2
import "../misc"

// The set in use: a name typed for a new set, or one of the saved sets loaded.
Row {
    id: bar
    property alias setName: field.text
    spacing: props.u5
    TextField {
        id: field
        objectName: "setNameField"
        width: props.u250
        height: props.u30
        placeholderText: qsTr("Type for new or load other set")
        text: currentJob.expertSetName === undefined ? "" : currentJob.expertSetName
        font.family: "Roboto"
        font.pixelSize: props.FT_14
    }
    IconButton {
        objectName: "setListButton"
        width: props.u30
        height: props.u30
        iconName: "next"
        rotation: 90
        onClicked: sets.visible = !sets.visible
    }
    Rectangle {
        id: sets
        parent: bar
        visible: false
        z: 50
        y: props.u35
        width: props.u250
        height: Math.max(1, Math.min(setNames.length, 8)) * props.u30
        color: "white"
        border.color: "#B0BEC5"
        readonly property var setNames: String(allSets.list === undefined ? "" : allSets.list)
                                        .split("|").filter(function (n) { return n !== ""; })
        ListView {
            anchors.fill: parent
            clip: true
            model: sets.setNames
            delegate: Rectangle {
                width: ListView.view.width
                height: props.u30
                color: setMouse.containsMouse ? "#ECEFF1" : "white"
                VText {
                    anchors.fill: parent
                    anchors.leftMargin: props.u10
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                }
                MouseArea {
                    id: setMouse
                    objectName: "applySet_" + modelData
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        sets.visible = false;
                        field.text = modelData;
                        VelmorixQt.applySet(modelData);
                    }
                }
            }
        }
    }
}
