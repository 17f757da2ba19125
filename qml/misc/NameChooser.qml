import QtQuick 2.3

// One name chosen from a list: the field shows the chosen name, a press opens the list above the
// field and a press on a name chooses it; Escape or a press anywhere else closes the list, and
// that press still reaches what it was meant for. Names show as typed: "&" marks no shortcut key
// and "<" starts no markup.
Item {
    id: chooser
    property var names: []
    // The name chosen, by whoever chose it; shown while the list holds it.
    property string chosen: ""
    readonly property string currentText: names.indexOf(chosen) >= 0 ? chosen : ""
    signal activated(int index)
    implicitWidth: props.u200
    implicitHeight: props.u30

    Rectangle {
        id: field
        anchors.fill: parent
        radius: props.u5
        color: "white"
        border.color: "#B0BEC5"
        VText {
            objectName: chooser.objectName + "Text"
            anchors.fill: parent
            anchors.leftMargin: props.u10
            anchors.rightMargin: props.u25
            verticalAlignment: Text.AlignVCenter
            text: chooser.currentText
        }
        VText {
            anchors.right: parent.right
            anchors.rightMargin: props.u10
            anchors.verticalCenter: parent.verticalCenter
            text: list.visible ? "\u25BE" : "\u25B4"
            color: "#78909C"
        }
        MouseArea {
            objectName: chooser.objectName + "Open"
            anchors.fill: parent
            enabled: chooser.names.length > 0
            onClicked: list.open()
        }
    }
    DropDown {
        id: list
        objectName: chooser.objectName + "List"
        opener: field
        anchors.bottom: field.top
        anchors.bottomMargin: props.u5
        width: Math.max(field.width, props.u300)
        height: Math.min(chooser.names.length, 10) * props.u30 + props.u10
        radius: props.u5
        ListView {
            anchors.fill: parent
            anchors.margins: props.u5
            clip: true
            model: chooser.names
            delegate: Rectangle {
                width: ListView.view.width
                height: props.u30
                color: entry.containsMouse ? "#ECEFF1" : (modelData === chooser.currentText ? "#CFD8DC" : "white")
                VText {
                    objectName: chooser.objectName + "Name_" + modelData
                    anchors.fill: parent
                    anchors.leftMargin: props.u5
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                }
                MouseArea {
                    id: entry
                    objectName: chooser.objectName + "_" + modelData
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        list.close();
                        chooser.activated(index);
                    }
                }
            }
        }
    }
}
