import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// One job in the strip under the slider: its target picture in the job's tint.
Rectangle {
    id: item
    property string jobName: ""
    property int targetIndex: 0
    property bool current: false
    signal chosen()
    width: props.u80
    height: props.u80
    radius: props.u5
    color: current ? "#E65100" : "white"
    Image {
        anchors.fill: parent
        anchors.margins: props.u5
        fillMode: Image.PreserveAspectFit
        source: Script.targetPicture(item.jobName, item.targetIndex)
        // A job keeps its name when its targets change: a kept picture could be another chart's.
        cache: false
        asynchronous: true
    }
    MouseArea {
        objectName: "jobsNavigation_" + item.jobName
        anchors.fill: parent
        onClicked: item.chosen()
    }
}
