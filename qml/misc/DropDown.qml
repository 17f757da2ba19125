import QtQuick 2.3

// A list dropped from a field: open() shows it; Escape or a press anywhere else closes it, and
// that press still reaches what it was meant for, but for one on `opener`, which only closes
// it (a second press on the opener closes what the first opened). A press on the list goes to the
// list. Hidden with its page, it stays closed.
Rectangle {
    id: dropDown
    property Item opener: null
    visible: false
    z: 50
    color: "white"
    border.color: "#B0BEC5"
    Keys.onEscapePressed: close()
    onVisibleChanged: if (!visible) close()

    function open() {
        var root = dropDown;
        while (root.parent)
            root = root.parent;
        outside.parent = root;
        visible = true;
        forceActiveFocus();
    }
    function close() { visible = false }

    // Over the whole window while the list shows.
    MouseArea {
        id: outside
        anchors.fill: parent
        z: 1000
        enabled: dropDown.visible
        function within(item, mouse) {
            var at = mapToItem(item, mouse.x, mouse.y);
            return at.x >= 0 && at.y >= 0 && at.x < item.width && at.y < item.height;
        }
        onPressed: {
            mouse.accepted = dropDown.opener !== null && within(dropDown.opener, mouse);
            if (!within(dropDown, mouse))
                dropDown.close();
        }
    }
}
