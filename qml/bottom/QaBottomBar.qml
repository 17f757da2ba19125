import QtQuick 2.3
import QtQuick.Controls 1.2
import "../misc"
import "qrc:/qml/script.js" as Script

// Quality control: which signal colours show, the profile, the profile to compare with, and
// where to go next.
Rectangle {
    id: bar
    property var chartImage: null
    signal back()
    color: "white"
    readonly property var profileNames: String(allProfiles.list === undefined ? "" : allProfiles.list)
                                        .split("|").filter(function (n) { return n !== ""; })
    readonly property string profileName: String(currentJob.profileNamePrefix || "") + String(currentJob.profileName || "")

    function flag(name) {
        return chartImage ? chartImage[name] === true : true;
    }
    function setFlag(name, value) {
        if (chartImage)
            chartImage[name] = value;
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        spacing: props.u20
        Column {
            spacing: props.u5
            VText { text: qsTr("DELTA-E QUALITY CHECK"); font.pixelSize: props.FT_14; color: "#78909C" }
            Row {
                spacing: props.u5
                Repeater {
                    model: [["greenDelta", "#66BB6A", qsTr("Show or hide the green marks: the patches that pass")],
                        ["yellowDelta", "#FFCA28", qsTr("Show or hide the yellow marks: the patches near the limit")],
                        ["redDelta", "#EF5350", qsTr("Show or hide the red marks: the patches that fail")]]
                    delegate: Rectangle {
                        objectName: "qa_" + modelData[0]
                        width: props.u40
                        height: props.u25
                        radius: props.u5
                        property bool on: bar.flag(modelData[0])
                        color: on ? modelData[1] : "#ECEFF1"
                        border.color: modelData[1]
                        MouseArea {
                            anchors.fill: parent
                            // The item's property changes and the binding shows it.
                            onClicked: bar.setFlag(modelData[0], !parent.on)
                        }
                        Tip { text: modelData[2] }
                    }
                }
            }
        }
        Column {
            spacing: props.u5
            VText { text: qsTr("PROFILE NAME"); font.pixelSize: props.FT_14; color: "#78909C" }
            Row {
                spacing: props.u5
                VText {
                    objectName: "qaProfileName"
                    width: props.u200
                    text: bar.profileName
                    anchors.verticalCenter: parent.verticalCenter
                }
                IconButton {
                    objectName: "qaShowProfile"
                    width: props.u30
                    height: props.u30
                    iconName: "folder"
                    toolTip: qsTr("Show the profile in its folder")
                    onClicked: VelmorixQt.showProfileInFinder(bar.profileName)
                }
            }
        }
        Column {
            spacing: props.u5
            VText { text: qsTr("COMPARE PROFILE"); font.pixelSize: props.FT_14; color: "#78909C" }
            Row {
                spacing: props.u5
                CheckBox {
                    objectName: "qaCompareActive"
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: VelmorixQt.setCompareProfileActiveChecked(checked)
                    Tip { text: qsTr("Compare the photos through the profile chosen beside") }
                }
                // Shows the profile the program compares with, whoever chose it.
                NameChooser {
                    id: compareProfile
                    objectName: "qaCompareProfile"
                    width: props.u200
                    anchors.verticalCenter: parent.verticalCenter
                    names: bar.profileNames
                    chosen: String(currentJob.compareProfileName || "")
                    onActivated: VelmorixQt.selectedProfileCompareChanged(bar.profileNames[index])
                }
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        spacing: props.u10
        VButton {
            objectName: "qaBack"
            text: qsTr("BACK")
            iconName: "back"
            onClicked: bar.back()
        }
        VButton {
            objectName: "qaQuit"
            text: qsTr("QUIT")
            onClicked: Qt.quit()
        }
        VButton {
            objectName: "qaStart"
            text: qsTr("START")
            primary: true
            onClicked: {
                VelmorixQt.resetRuntime(false, true);
                Script.goFrontPage(false);
            }
        }
    }
}
