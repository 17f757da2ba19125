import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// The bottom bar of the welcome page.
Rectangle {
    height: props.u70
    color: "#ECEFF1"
    Row {
        anchors.centerIn: parent
        spacing: props.u20
        VButton {
            objectName: "introOpenManual"
            text: qsTr("OPEN PDF MANUAL")
            iconName: "manual"
            width: props.u220
            onClicked: VelmorixQt.openPDFManual()
        }
        VButton {
            objectName: "introSkip"
            text: qsTr("Skip and start profiling")
            width: props.u250
            onClicked: Script.goFrontPage(false)
        }
    }
}
