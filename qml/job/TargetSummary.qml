import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// The number of targets of a job; pressing it shows the job's targets.
Rectangle {
    id: summary
    property string jobName: ""
    property int targetsCount: 0
    width: row.width + props.u20
    height: props.u30
    radius: props.u15
    color: mouse.containsMouse ? "#CFD8DC" : "#ECEFF1"
    Row {
        id: row
        anchors.centerIn: parent
        spacing: props.u5
        VText {
            text: summary.targetsCount + " " + (summary.targetsCount === 1 ? qsTr("Target") : qsTr("Targets"))
            font.pixelSize: props.FT_13
        }
    }
    MouseArea {
        id: mouse
        objectName: "targetSummary_" + summary.jobName
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            VelmorixQt.setCurrentJob(summary.jobName, "summary", true);
            VelmorixQt.refreshCurrentJob4UI();
            Script.goTargetOverview(summary.targetsCount);
        }
    }
}
