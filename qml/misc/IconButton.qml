import QtQuick 2.3
import QtQuick.Controls.Private 1.0

// A square tool button showing one icon of the resources' icon set; its `toolTip`, when given,
// shows after the pointer rests on it, as the tips of Qt's own buttons do.
Rectangle {
    id: button
    property string iconName: ""
    property string toolTip: ""
    property bool checked: false
    signal clicked()

    width: props.u40
    height: props.u40
    radius: props.u5
    opacity: enabled ? 1.0 : 0.4
    color: checked ? "#CFD8DC" : (mouse.containsMouse ? "#ECEFF1" : "transparent")
    Image {
        anchors.centerIn: parent
        width: props.u25
        height: props.u25
        source: button.iconName !== "" ? "qrc:/assets/icons/" + button.iconName + ".png" : ""
        smooth: true
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
        onPressed: Tooltip.hideText()
        onExited: Tooltip.hideText()
        onCanceled: Tooltip.hideText()
    }
    Timer {
        interval: 1000
        running: mouse.containsMouse && !mouse.pressed && button.toolTip !== ""
        onTriggered: Tooltip.showText(mouse, Qt.point(mouse.mouseX, mouse.mouseY), button.toolTip)
    }
}
