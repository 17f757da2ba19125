import QtQuick 2.3
import QtQuick.Controls 1.2
import "../misc"
import "qrc:/qml/script.js" as Script

// Reads the film curve from a Capture One TIFF.
Rectangle {
    // Opened from the grid of a shot: BACK returns there, the shots kept.
    property bool fromGrid: false
    color: "#ECEFF1"
    FilmCurveExtractionDrop {
        id: dropArea
        objectName: "filmCurveDrop"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -props.u40
        width: props.u600
        height: props.u300
    }
    ProgressBar {
        objectName: "filmCurveProgress"
        anchors.top: dropArea.bottom
        anchors.topMargin: props.u20
        anchors.horizontalCenter: parent.horizontalCenter
        width: props.u600
        minimumValue: 0
        maximumValue: 100
        value: Math.max(0, Math.min(100, Number(currentJob.C1TifProgress) || 0))
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: props.u70
        color: "white"
        VButton {
            objectName: "filmCurveBack"
            anchors.left: parent.left
            anchors.leftMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("BACK")
            iconName: "back"
            onClicked: {
                if (fromGrid) {
                    Script.goProfiling(false);
                } else {
                    VelmorixQt.resetRuntime(false, true);
                    Script.goFrontPage(false);
                }
            }
        }
        VButton {
            objectName: "filmCurveExtractionHelp"
            anchors.right: parent.right
            anchors.rightMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("HELP")
            iconName: "info"
            onClicked: VelmorixQt.helpFilmCurveExtraction()
        }
    }
}
