import QtQuick 2.3
import "../misc"

// The expert settings of the current job: sets, parameters by kind of profile and the
// custom information.
Rectangle {
    id: page
    property bool temporary: false
    property string saveText: qsTr("NEXT")
    signal backPressed()
    signal savePressed()
    color: "#ECEFF1"
    MouseArea { anchors.fill: parent }

    Row {
        id: top
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: props.u20
        spacing: props.u30
        z: 10
        JobSettings {}
        DcpC1Toggle {}
    }
    ExpertModeToggle {
        id: tabs
        profileKindOnly: page.temporary
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.margins: props.u20
    }
    JobExpertMode {
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.bottom: bottom.top
        anchors.margins: props.u20
        width: props.u840
        group: tabs.group
        temporary: page.temporary
        // While profiling only what the job leaves open is offered, for the profile's kind.
        trimmed: page.temporary
    }
    JobExpertAddInfo {
        anchors.top: tabs.bottom
        anchors.right: parent.right
        anchors.bottom: bottom.top
        anchors.margins: props.u20
        width: props.u300
    }
    Rectangle {
        id: bottom
        anchors.bottom: parent.bottom
        width: parent.width
        height: props.u70
        color: "white"
        VButton {
            objectName: "expertBack"
            anchors.left: parent.left
            anchors.leftMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("BACK")
            iconName: "back"
            onClicked: page.backPressed()
        }
        VButton {
            objectName: "expertSave"
            anchors.right: parent.right
            anchors.rightMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            text: page.saveText
            primary: true
            onClicked: page.savePressed()
        }
    }
}
