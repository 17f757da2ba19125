import QtQuick 2.3
import CppZoomedArea 1.0

// The magnifier of the colour picker, where the program places it.
Rectangle {
    id: picker
    visible: qaColorPicker.visible === true
    x: Number(qaColorPicker.x) || 0
    y: Number(qaColorPicker.y) || 0
    width: props.u120
    height: props.u120
    radius: width / 2
    color: "white"
    border.color: "#37474F"
    border.width: 2
    clip: true
    CppZoomedArea {
        objectName: "zoomedArea"
        anchors.fill: parent
        anchors.margins: 3
    }
}
