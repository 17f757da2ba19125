import QtQuick 2.3
import "../misc"
import "../bottom"
import "qrc:/qml/script.js" as Script

// Intro pages 1 to 4: three headed slides each.
Rectangle {
    id: page
    property int page: 1
    color: "white"

    readonly property var slides: [
        [[qsTr("Drag & Drop"), "01-DragDrop.jpg"], [qsTr("Place Grid"), "02-Place-Grid.jpg"], [qsTr("Tools"), "03-Tools.png"]],
        [[qsTr("Expert Mode"), "04-Expert-Mode.jpg"], [qsTr("Multitargeting"), "05-Multitargeting.jpg"], [qsTr("Illuminants"), "06-Illuminants.jpg"]],
        [[qsTr("Signal Colors"), "07-Signal-Colors.jpg"], [qsTr("Quality Statistics"), "08-Quality-Statistics.jpg"], [qsTr("Compare Profile"), "09-Compare-Profile.jpg"]],
        [[qsTr("Create Jobs"), "10-Create-Jobs.jpg"], [qsTr("Manage Jobs"), "11-Manage-Jobs.jpg"], [qsTr("Edit Jobs"), "12-Edit-Jobs.jpg"]]
    ]

    Row {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -props.u40
        spacing: props.u30
        Repeater {
            model: 3
            IntroSlide {
                objectName: "introSlide" + index
                width: props.u370
                height: props.u300
                heading: page.slides[page.page - 1][index][0]
                picture: "qrc:/assets/" + page.slides[page.page - 1][index][1]
            }
        }
    }
    BottomIntro {
        anchors.bottom: parent.bottom
        width: parent.width
        page: page.page
    }
}
