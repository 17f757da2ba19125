import QtQuick 2.3
import QtQuick.Controls 1.2
import "../misc"

// The set in use: a name typed for a new set, or one of the saved sets loaded.
Item {
    id: bar
    property alias setName: field.text
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    // The field shows the job's set again, whatever was typed over it.
    function showJobSet() {
        field.text = Qt.binding(function () {
            return currentJob.expertSetName === undefined ? "" : currentJob.expertSetName;
        });
    }

    Component.onCompleted: showJobSet()
    onVisibleChanged: if (visible) showJobSet()

    Row {
        id: row
        spacing: props.u5
        TextField {
            id: field
            objectName: "setNameField"
            width: props.u250
            height: props.u30
            placeholderText: qsTr("Type for new or load other set")
            font.family: "Roboto"
            font.pixelSize: props.FT_14
        }
        IconButton {
            id: setListButton
            objectName: "setListButton"
            width: props.u30
            height: props.u30
            iconName: "next"
            rotation: 90
            toolTip: qsTr("Load a saved set")
            onClicked: sets.open()
        }
    }
    // The saved sets open under the field they fill.
    DropDown {
        id: sets
        objectName: "setList"
        opener: setListButton
        anchors.top: row.bottom
        anchors.topMargin: props.u5
        anchors.left: row.left
        width: field.width
        height: Math.max(1, Math.min(setNames.length, 8)) * props.u30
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
                        sets.close();
                        VelmorixQt.applySet(modelData);
                        bar.showJobSet();
                    }
                }
            }
        }
        VText {
            objectName: "setListEmpty"
            anchors.fill: parent
            anchors.leftMargin: props.u10
            verticalAlignment: Text.AlignVCenter
            visible: sets.setNames.length === 0
            text: qsTr("No sets saved yet")
            color: "#78909C"
        }
    }
}
