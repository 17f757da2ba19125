import QtQuick 2.3
import "../misc"

// Over the drop field of the current job: the shot loading, with its progress; then, in a job of
// several targets, the target that took its shot and the one whose shot is awaited.
Rectangle {
    id: panel
    property string jobName: ""
    readonly property bool forThisJob: jobName !== "" && currentJob.name === jobName
    readonly property bool loading: forThisJob && currentJob.imageLoading === true
    readonly property int progress: Math.max(0, Math.min(100, Number(currentJob.imageProgress) || 0))
    readonly property int targetCount: Number(currentJob.targetCount) || 0
    readonly property int awaitedTarget: Number(currentJob.currentTarget) || 0
    readonly property string takenIcon: currentJob.previousTargetIcon === undefined ? "" : String(currentJob.previousTargetIcon)
    readonly property string awaitedIcon: currentJob.currentTargetIcon === undefined ? "" : String(currentJob.currentTargetIcon)
    // The screens' icon keys name the target before the one awaited once a shot moved them on.
    readonly property bool awaiting: forThisJob && !loading && targetCount > 1 && takenIcon !== ""
                                     && awaitedTarget > 0 && awaitedTarget < targetCount
    radius: props.u5
    color: "white"
    border.color: "#B0BEC5"
    visible: loading || awaiting

    function tintOr(tint, otherwise) {
        var t = tint === undefined || tint === null ? "" : String(tint);
        return t !== "" ? t : otherwise;
    }

    Column {
        objectName: "shotLoading"
        visible: panel.loading
        anchors.centerIn: parent
        spacing: props.u5
        VText {
            objectName: "shotLoadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("LOADING THE SHOT") + "  " + panel.progress + "%"
            font.pixelSize: props.FT_16
            font.weight: Font.Medium
        }
        Rectangle {
            objectName: "shotLoadingBar"
            width: props.u400
            height: props.u10
            radius: height / 2
            color: "#CFD8DC"
            Rectangle {
                height: parent.height
                radius: parent.radius
                width: parent.width * panel.progress / 100
                color: "#E65100"
            }
        }
    }

    Row {
        objectName: "shotsAwaited"
        visible: panel.awaiting
        anchors.centerIn: parent
        spacing: props.u10
        Rectangle {
            objectName: "shotTakenTarget"
            width: props.u50
            height: props.u50
            anchors.verticalCenter: parent.verticalCenter
            radius: props.u5
            border.width: 2
            border.color: panel.tintOr(currentJob.previousTint, "#B0BEC5")
            opacity: 0.6
            Image {
                anchors.fill: parent
                anchors.margins: props.u5
                fillMode: Image.PreserveAspectFit
                source: panel.awaiting ? panel.takenIcon : ""
                asynchronous: true
            }
            Image {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: props.u20
                height: props.u20
                source: "qrc:/assets/icons/check.png"
            }
        }
        VText {
            anchors.verticalCenter: parent.verticalCenter
            text: "›"
            font.pixelSize: props.FT_30
            color: "#78909C"
        }
        Rectangle {
            objectName: "shotAwaitedTarget"
            width: props.u50
            height: props.u50
            anchors.verticalCenter: parent.verticalCenter
            radius: props.u5
            border.width: 3
            border.color: panel.tintOr(currentJob.currentTint, "#E65100")
            Image {
                anchors.fill: parent
                anchors.margins: props.u5
                fillMode: Image.PreserveAspectFit
                source: panel.awaiting ? panel.awaitedIcon : ""
                asynchronous: true
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VText {
                text: qsTr("DRAG & DROP")
                font.pixelSize: props.FT_20
                font.weight: Font.Medium
            }
            VText {
                objectName: "shotAwaitedText"
                text: qsTr("Target %1 has its shot. Now the shot of target %2 of %3, or click to browse")
                          .arg(panel.awaitedTarget).arg(panel.awaitedTarget + 1).arg(panel.targetCount)
                font.pixelSize: props.FT_14
                color: "#78909C"
            }
        }
    }
}
