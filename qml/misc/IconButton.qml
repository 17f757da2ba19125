import QtQuick 2.3

// A square tool button showing one icon of the resources' icon set.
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
    }
}
