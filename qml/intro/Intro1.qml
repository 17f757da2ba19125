import QtQuick 2.3
import QtQuick.Layouts 1.1
import "../misc"
import "../bottom"
import "qrc:/qml/script.js" as Script

// The welcome page of the intro.
Rectangle {
    id: page
    color: "white"

    ColumnLayout {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -props.u40
        width: parent.width - props.u100
        spacing: props.u10
        VText {
            text: qsTr("Welcome")
            font.family: "Georgia"
            font.pixelSize: props.FT_60
            Layout.alignment: Qt.AlignHCenter
        }
        VText {
            text: qsTr("to the brand new Velmorix")
            font.family: "Georgia"
            font.pixelSize: props.FT_30
            Layout.alignment: Qt.AlignHCenter
        }
        VText {
            text: qsTr("the most accurate profiling software for")
            font.pixelSize: props.FT_20
            font.weight: Font.Light
            Layout.alignment: Qt.AlignHCenter
        }
        VText {
            text: VelmorixQt.isVersionVelmorix() ? qsTr("Digital Camera Profiles") : ""
            font.pixelSize: props.FT_30
            font.weight: Font.Medium
            Layout.alignment: Qt.AlignHCenter
        }
        // The whole version, as the About panel gives it.
        VText {
            objectName: "introVersion"
            text: qsTr("Version") + " " + VelmorixQt.versionStr(3)
            color: "#78909C"
            Layout.alignment: Qt.AlignHCenter
        }
        VButton {
            objectName: "introStartTour"
            text: qsTr("Start tour")
            primary: true
            Layout.preferredWidth: props.u200
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: props.u30
            onClicked: Script.goIntroPage(1)
        }
    }
    BottomIntro1 {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
