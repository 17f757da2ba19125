import QtQuick 2.3

// A box over a dimmed window that takes every click while it shows; the content goes into the
// white panel.
Rectangle {
    id: modal
    default property alias content: panel.data
    property alias panelWidth: panel.width
    property alias panelHeight: panel.height
    anchors.fill: parent
    color: "#99000000"
    visible: false
    z: 100
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel.accepted = true }
    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: props.u500
        height: props.u250
        radius: props.u5
        color: "white"
    }
}
