import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// The bottom bar of intro pages 1 to 4.
Rectangle {
    id: bar
    property int page: 1
    height: props.u70
    color: "#ECEFF1"
    VButton {
        objectName: "introBack"
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Back")
        iconName: "back"
        onClicked: Script.goIntroPage(bar.page - 1)
    }
    Row {
        anchors.centerIn: parent
        spacing: props.u20
        VButton {
            objectName: "introDontShow"
            text: qsTr("Don´t show intro again")
            width: props.u250
            onClicked: Script.setShowIntro(false)
        }
        VButton {
            objectName: "introStartProfiling"
            text: qsTr("Start profiling")
            width: props.u200
            onClicked: Script.goFrontPage(false)
        }
    }
    VButton {
        objectName: "introNext"
        anchors.right: parent.right
        anchors.rightMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.page < 4
        text: qsTr("Next")
        iconName: "next"
        primary: true
        onClicked: Script.goIntroPage(bar.page + 1)
    }
}
