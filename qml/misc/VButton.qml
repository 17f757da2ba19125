import QtQuick 2.3
import QtGraphicalEffects 1.0

// A flat button with a text and an optional icon from the resources' icon set.
Rectangle {
    id: button
    property alias text: label.text
    property string iconName: ""
    property bool primary: false
    property bool checked: false
    property alias fontSize: label.font.pixelSize
    signal clicked()

    implicitWidth: Math.max(props.u100, label.implicitWidth + (icon.visible ? props.u50 : props.u30))
    implicitHeight: props.u40
    radius: props.u5
    opacity: enabled ? 1.0 : 0.4
    color: primary ? "#E65100" : (checked ? "#37474F" : (mouse.containsMouse ? "#CFD8DC" : "#ECEFF1"))
    border.color: primary ? "#BF360C" : "#B0BEC5"

    Image {
        id: icon
        visible: button.iconName !== ""
        source: visible ? "qrc:/assets/icons/" + button.iconName + ".png" : ""
        width: props.u20
        height: props.u20
        anchors.left: parent.left
        anchors.leftMargin: props.u10
        anchors.verticalCenter: parent.verticalCenter
        smooth: true
        layer.enabled: button.primary || button.checked
        layer.effect: ColorOverlay { color: "white" }
    }
    Text {
        id: label
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: icon.visible ? props.u15 : 0
        width: Math.min(implicitWidth, button.width - (icon.visible ? props.u40 : props.u10))
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.family: "Roboto"
        font.weight: Font.Medium
        font.pixelSize: props.FT_16
        color: button.primary || button.checked ? "white" : "#37474F"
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
