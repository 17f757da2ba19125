import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Layouts 1.1
import "../misc"
import "qrc:/qml/script.js" as Script

// One job as a tile: the picture of its current target and its settings. On the front page a
// chart photograph can be dropped on it; in the job editor it has a switch for the job.
Rectangle {
    id: tile
    property string jobName: ""
    property string cameraModel: ""
    property string referenceName: ""
    property string profileType: ""
    property string calculationSet: ""
    property string qcSet: ""
    property int targetsCount: 0
    property int targetIndex: 0
    property bool jobEnabled: true
    property bool showSwitch: false
    property bool acceptsShots: true
    property bool current: false
    signal chosen()

    function browseShot() { drop.browse() }

    width: props.u260
    height: props.u330
    radius: props.u5
    color: "white"
    border.color: current ? "#E65100" : "#CFD8DC"
    border.width: current ? 2 : 1

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: props.u10
        spacing: props.u5
        Image {
            objectName: "jobIcon_" + tile.jobName
            Layout.fillWidth: true
            Layout.preferredHeight: props.u140
            fillMode: Image.PreserveAspectFit
            source: Script.targetPicture(tile.jobName, tile.targetIndex)
            cache: false
            asynchronous: true
        }
        VText {
            objectName: "jobName_" + tile.jobName
            Layout.fillWidth: true
            text: tile.jobName
            font.pixelSize: props.FT_20
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
        }
        Repeater {
            model: [[qsTr("MODEL"), tile.cameraModel], [qsTr("REFERENCE"), tile.referenceName],
                    [qsTr("PROFILE TYPE"), tile.profileType], [qsTr("SET"), tile.calculationSet],
                    [qsTr("QC"), tile.qcSet]]
            delegate: VText {
                Layout.fillWidth: true
                text: modelData[0] + "   " + modelData[1]
                font.pixelSize: props.FT_14
            }
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            TargetSummary { jobName: tile.jobName; targetsCount: tile.targetsCount }
            Item { Layout.fillWidth: true }
            Switch {
                objectName: "jobSwitch_" + tile.jobName
                visible: tile.showSwitch
                checked: tile.jobEnabled
                onClicked: checked ? VelmorixQt.jobEnabled(tile.jobName) : VelmorixQt.jobDisabled(tile.jobName)
                Tip { text: qsTr("Switch the job on or off: only jobs switched on are offered for profiling") }
            }
        }
    }
    // A click on the chosen job's tile browses for its chart photograph, as the drop field says;
    // on any other tile it chooses that job.
    MouseArea {
        objectName: "jobTile_" + tile.jobName
        anchors.fill: parent
        z: -1
        onClicked: {
            if (tile.current && tile.acceptsShots) {
                tile.browseShot();
                return;
            }
            if (VelmorixQt.setCurrentJob(tile.jobName, "tileView", false))
                VelmorixQt.refreshCurrentJob4UI();
            tile.chosen();
        }
    }
    JobDropViewOverlay {
        id: drop
        anchors.fill: parent
        enabled: tile.acceptsShots
        jobName: tile.jobName
    }
}
