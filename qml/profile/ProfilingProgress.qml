import QtQuick 2.3
import QtQuick.Layouts 1.1
import "../misc"
import "qrc:/qml/script.js" as Script

// The profile being computed: three bars filling one after the other, and its outcome.
Rectangle {
    id: page
    property var chartImage: null
    readonly property real progress: Math.max(0, Math.min(100, Number(currentJob.progressValue) || 0))
    readonly property var bars: Script.progressBars(progress)
    color: "#ECEFF1"

    ColumnLayout {
        anchors.centerIn: parent
        width: props.u600
        spacing: props.u15
        VText {
            objectName: "progressText"
            Layout.alignment: Qt.AlignHCenter
            text: Math.round(page.progress) + "% " + qsTr("complete")
            font.pixelSize: props.FT_40
            font.weight: Font.Light
        }
        Repeater {
            model: 3
            Rectangle {
                objectName: "progressBar" + index
                Layout.fillWidth: true
                Layout.preferredHeight: props.u15
                radius: height / 2
                color: "#CFD8DC"
                Rectangle {
                    height: parent.height
                    radius: parent.radius
                    width: parent.width * page.bars[index] / 100
                    color: "#E65100"
                }
            }
        }
        VButton {
            objectName: "cancelProfiling"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: props.u20
            visible: page.progress < 99
            text: qsTr("CANCEL")
            // A run on its way answers the cancel with its alert, whose OK leads to the grid;
            // without one there is nothing to wait for.
            onClicked: {
                if (page.chartImage && page.chartImage.isProfiling)
                    page.chartImage.action = "cancelProfiling";
                else
                    Script.goProfiling(false);
            }
        }
    }
    AlertJobCompleted {
        objectName: "progressAlertWarning"
        kind: "Warning"
        onConfirmed: Script.goProfiling(false)
    }
    AlertJobCompleted {
        objectName: "progressAlertCritical"
        kind: "Critical"
        onConfirmed: Script.goProfiling(false)
    }
    AlertJobCompleted {
        objectName: "progressAlertInformation"
        kind: "Information"
        iconName: "success"
        emptyTitleText: "\n\n\n\n" + qsTr("SUCCESS! Enjoy your Digital Camera Profile in Adobe® ACR and Lightroom")
        onConfirmed: Script.goProfiling(true)
    }
}
