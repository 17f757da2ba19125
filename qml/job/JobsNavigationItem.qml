import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// One job in the strip under the slider: its target picture in the job's tint, and its name
// under it, since jobs of one chart show the same picture.
Item {
    id: item
    property string jobName: ""
    property int targetIndex: 0
    property bool current: false
    // The tint the job list read for the target; the program is asked again whenever it changes.
    property string listedTint: ""
    // "blue", "yellow" for a clone, "transparent" in a job of one light.
    readonly property string tint: {
        listedTint;
        return VelmorixQt.getTargetTint(jobName, targetIndex);
    }
    signal chosen()
    objectName: "jobsNavigationItem_" + jobName
    width: props.u80
    height: props.u100
    Rectangle {
        id: frame
        width: parent.width
        height: width
        radius: props.u5
        color: item.current ? "#E65100" : "white"
        border.width: item.tint !== "transparent" ? 3 : 0
        border.color: item.tint
        Image {
            anchors.fill: parent
            anchors.margins: props.u5
            fillMode: Image.PreserveAspectFit
            source: Script.targetPicture(item.jobName, item.targetIndex)
            // A job keeps its name when its targets change: a kept picture could be another chart's.
            cache: false
            asynchronous: true
        }
    }
    VText {
        objectName: "jobsNavigationName_" + item.jobName
        anchors.top: frame.bottom
        width: parent.width
        height: parent.height - frame.height
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: item.jobName
        font.pixelSize: props.FT_13
        font.weight: item.current ? Font.Medium : Font.Normal
    }
    MouseArea {
        objectName: "jobsNavigation_" + item.jobName
        anchors.fill: parent
        onClicked: item.chosen()
    }
    Tip { text: item.jobName }
}
