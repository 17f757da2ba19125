import QtQuick 2.3
import QtQuick.Controls 1.2
import "../misc"

// The profile's name (a fixed prefix, the editable name and a tag) and the main button.
Rectangle {
    id: bar
    property string nextText: qsTr("NEXT")
    signal proceed()
    signal back()
    color: "white"
    readonly property string prefix: currentJob.profileNamePrefix === undefined ? "" : String(currentJob.profileNamePrefix)
    // Why the name typed cannot name the profile's file; empty when it can.
    readonly property string refusal: VelmorixQt.profileNameRefusal(prefix + nameField.text)

    VButton {
        objectName: "gridBack"
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("BACK")
        iconName: "back"
        onClicked: bar.back()
    }
    Row {
        id: nameRow
        anchors.centerIn: parent
        spacing: props.u10
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("PROFILE NAME")
            font.pixelSize: props.FT_14
            color: "#78909C"
        }
        VText {
            objectName: "profileNamePrefix"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, props.u200)
            text: bar.prefix
        }
        TextField {
            id: nameField
            objectName: "profileNameField"
            width: props.u250
            anchors.verticalCenter: parent.verticalCenter
            font.family: "Roboto"
            font.pixelSize: props.FT_16
            text: currentJob.profileName === undefined ? "" : String(currentJob.profileName)
            onTextChanged: {
                if (activeFocus)
                    VelmorixQt.setProfileName(bar.prefix + text, bar.prefix.length);
            }
        }
        VText {
            objectName: "profileNameTag"
            anchors.verticalCenter: parent.verticalCenter
            text: currentJob.profileNameTag === undefined ? "" : String(currentJob.profileNameTag)
            color: "#78909C"
        }
    }
    VText {
        objectName: "profileNameRefusal"
        anchors.top: nameRow.bottom
        anchors.horizontalCenter: nameRow.horizontalCenter
        width: Math.min(implicitWidth, props.u600)
        visible: bar.refusal !== ""
        text: bar.refusal
        font.pixelSize: props.FT_12
        color: "#E53935"
    }
    VButton {
        objectName: "gridNext"
        anchors.right: parent.right
        anchors.rightMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        width: props.u180
        text: bar.nextText
        primary: true
        onClicked: bar.proceed()
    }
}
