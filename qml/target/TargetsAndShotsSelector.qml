import QtQuick 2.3
import VelmorixLists 1.0
import "../misc"
import "qrc:/qml/script.js" as Script

// The job's targets with their shot counts, and the shots of the current target.
Rectangle {
    id: selector
    readonly property int targetCount: targets.count
    readonly property int currentIndex: currentJob.currentTarget === undefined ? 0 : Number(currentJob.currentTarget)
    readonly property bool lastTargetSelected: targets.count === 0 || currentIndex >= targets.count - 1
    color: "white"

    function selectNextTarget() {
        if (currentIndex + 1 < targets.count)
            VelmorixQt.selectTarget4Profiling(currentIndex + 1);
    }

    XmlListModel {
        id: targets
        xml: currentJob.targets
        query: "/targets/target"
        XmlRole { name: "current"; query: "boolean(@current)" }
        XmlRole { name: "index"; query: "index/number()" }
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "shotsCount"; query: "shotsCount/number()" }
        XmlRole { name: "targetIcon"; query: "targetIcon/string()" }
    }
    XmlListModel {
        id: shots
        xml: currentJob.currentTargetShots
        query: "/shots/shot"
        XmlRole { name: "current"; query: "boolean(@current)" }
        // Not "index": a role of that name would hide the row's own index from the delegate.
        XmlRole { name: "number"; query: "index/number()" }
        XmlRole { name: "path"; query: "path/string()" }
    }
    Column {
        anchors.fill: parent
        anchors.margins: props.u5
        spacing: props.u5
        VText { text: qsTr("TARGETS"); font.pixelSize: props.FT_14; color: "#78909C" }
        ListView {
            width: parent.width
            height: props.u60
            orientation: ListView.Horizontal
            spacing: props.u5
            clip: true
            model: targets
            delegate: Rectangle {
                width: props.u60
                height: props.u60
                radius: props.u5
                color: model.current ? "#E65100" : "#ECEFF1"
                Image {
                    anchors.fill: parent
                    anchors.margins: props.u5
                    fillMode: Image.PreserveAspectFit
                    source: Script.workingTargetPicture(model.name, model.index)
                    asynchronous: true
                }
                VText {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: model.shotsCount
                    font.pixelSize: props.FT_14
                }
                MouseArea {
                    objectName: "profilingTarget_" + index
                    anchors.fill: parent
                    onClicked: VelmorixQt.selectTarget4Profiling(Number(model.index))
                }
                Tip { text: qsTr("%1: %2 shot(s)").arg(model.name).arg(model.shotsCount) }
            }
        }
        VText { text: qsTr("SHOTS"); font.pixelSize: props.FT_14; color: "#78909C" }
        ListView {
            width: parent.width
            height: parent.height - props.u110
            spacing: 2
            clip: true
            model: shots
            delegate: Rectangle {
                width: ListView.view.width
                height: props.u25
                color: model.current ? "#CFD8DC" : "transparent"
                VText {
                    anchors.fill: parent
                    anchors.leftMargin: props.u5
                    verticalAlignment: Text.AlignVCenter
                    text: model.number + "  " + String(model.path).replace(/^.*[\/\\]/, "")
                    elide: Text.ElideMiddle
                    font.pixelSize: props.FT_14
                }
                MouseArea {
                    objectName: "profilingShot_" + index
                    anchors.fill: parent
                    onClicked: VelmorixQt.loadShot4Profiling(index)
                }
            }
        }
    }
}
