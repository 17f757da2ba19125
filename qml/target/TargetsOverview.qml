import QtQuick 2.3
import VelmorixLists 1.0
import "../misc"
import "qrc:/qml/script.js" as Script

// The targets of one job with their pictures and tints.
Rectangle {
    id: page
    property string jobName: ""
    property string outputKind: ""
    property int targetCount: 0
    // The page BACK returns to.
    property Item openedFrom: null
    color: "#ECEFF1"

    XmlListModel {
        id: targets
        xml: currentJob.targets
        query: "/targets/target"
        XmlRole { name: "index"; query: "index/number()" }
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "modelName"; query: "model/string()" }
        XmlRole { name: "targetIcon"; query: "targetIcon/string()" }
        XmlRole { name: "targetTint"; query: "targetTint/string()" }
    }
    VText {
        id: heading
        objectName: "overviewHeading"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: props.u20
        width: parent.width - props.u40
        text: page.jobName + "   " + page.outputKind + "   " + page.targetCount + " " +
              (page.targetCount === 1 ? qsTr("Target") : qsTr("Targets"))
        font.pixelSize: props.FT_20
    }
    GridView {
        id: grid
        anchors.top: heading.bottom
        anchors.bottom: back.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: props.u20
        cellWidth: props.u220
        cellHeight: props.u240
        clip: true
        model: targets
        delegate: Rectangle {
            objectName: "overviewTarget_" + index
            width: props.u200
            height: props.u220
            radius: props.u5
            color: "white"
            border.width: 3
            border.color: {
                var tint = VelmorixQt.getTargetTint(page.jobName, model.index);
                return tint && tint !== "" && tint !== "transparent" ? tint : "#CFD8DC";
            }
            Image {
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.margins: props.u10
                width: props.u160
                height: props.u160
                fillMode: Image.PreserveAspectFit
                source: Script.workingTargetPicture(model.name, model.index)
                asynchronous: true
            }
            VText {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: props.u10
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: model.name + (model.modelName !== "" ? " / " + model.modelName : "")
                font.pixelSize: props.FT_13
            }
        }
    }
    VButton {
        id: back
        objectName: "overviewBack"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: props.u20
        text: qsTr("BACK")
        iconName: "back"
        onClicked: Script.leaveTargetOverview()
    }
}
