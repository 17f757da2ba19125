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
    onVisibleChanged: if (!visible) close()

    function open() {
        var root = chooser;
        while (root.parent)
            root = root.parent;
        outside.parent = root;
        list.visible = true;
        list.forceActiveFocus();
    }
    function close() { list.visible = false }

    // Over the whole window while the list shows: a press outside the list closes it and is
    // passed on, but for one on the field, which only closes it; a press on the list goes to the
    // list.
    MouseArea {
        id: outside
        anchors.fill: parent
        z: 1000
        enabled: list.visible
        function within(item, mouse) {
            var at = mapToItem(item, mouse.x, mouse.y);
            return at.x >= 0 && at.y >= 0 && at.x < item.width && at.y < item.height;
        }
        onPressed: {
            mouse.accepted = within(field, mouse);
            if (!within(list, mouse))
                chooser.close();
        }
    }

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
            onClicked: list.visible ? chooser.close() : chooser.open()
        }
    }
    Rectangle {
        id: list
        objectName: chooser.objectName + "List"
        visible: false
        z: 50
        anchors.bottom: field.top
        anchors.bottomMargin: props.u5
        width: Math.max(field.width, props.u300)
        height: Math.min(chooser.names.length, 10) * props.u30 + props.u10
        radius: props.u5
        color: "white"
        border.color: "#B0BEC5"
        Keys.onEscapePressed: chooser.close()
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
                        chooser.close();
                        chooser.activated(index);
                    }
                }
            }
        }
    }
}
