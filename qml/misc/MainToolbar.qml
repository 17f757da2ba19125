import QtQuick 2.3
import "qrc:/qml/script.js" as Script

// The tool bar under the menu: the screen's title and the switch between the jobs as a
// perspective of tiles and as a slider.
Rectangle {
    id: toolbar
    property string title: ""
    // "INVISIBLE", "PERSPECTIVE" or "SLIDER".
    property string magnifier: "INVISIBLE"
    // "INTRO" or "NORMAL".
    property string titleState: "NORMAL"
    color: "white"

    VText {
        objectName: "mainTitleText"
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.leftMargin: props.u10
        anchors.verticalCenter: parent.verticalCenter
        text: toolbar.title
        font.family: toolbar.titleState === "INTRO" ? "Georgia" : "Roboto"
        font.pixelSize: props.FT_24
        font.weight: Font.Light
    }
    Row {
        id: toggle
        objectName: "magnifierToggle"
        visible: toolbar.magnifier !== "INVISIBLE"
        anchors.right: parent.right
        anchors.rightMargin: props.u10
        anchors.verticalCenter: parent.verticalCenter
        spacing: props.u5
        IconButton {
            objectName: "magnifierPerspective"
            iconName: "view-perspective"
            toolTip: qsTr("Jobs side by side")
            checked: toolbar.magnifier === "PERSPECTIVE"
            onClicked: if (!checked) Script.goFrontPage(false)
        }
        IconButton {
            objectName: "magnifierSlider"
            iconName: "view-slider"
            toolTip: qsTr("Jobs one at a time")
            checked: toolbar.magnifier === "SLIDER"
            onClicked: if (!checked) Script.goJobsSlide()
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#CFD8DC"
    }
}
