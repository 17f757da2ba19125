import QtQuick 2.3
import QtQuick.Controls.Private 1.0

// The tip of the item it fills: `text`, when given, shows after the pointer rests there, as the
// tips of Qt's own buttons do. It follows the pointer only: presses go to the item beneath.
MouseArea {
    id: area
    property string text: ""
    anchors.fill: parent
    hoverEnabled: text !== ""
    acceptedButtons: Qt.NoButton
    onExited: Tooltip.hideText()
    Timer {
        interval: 1000
        running: area.containsMouse && area.text !== ""
        onTriggered: Tooltip.showText(area, Qt.point(area.mouseX, area.mouseY), area.text)
    }
}
