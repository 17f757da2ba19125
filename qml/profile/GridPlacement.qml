import QtQuick 2.3
import QtQuick.Controls 1.2
import CppImage 1.0
import "../misc"
import "../target"
import "qrc:/qml/script.js" as Script

// The chart photograph with its grid: tools for placing the grid, or the quality figures of
// the new profile, and the job's targets and shots beside it.
Rectangle {
    id: placement
    property bool qualityControl: false
    property alias chartImage: image
    property alias shotSelector: selector
    readonly property bool hasFigures: image.deltaEStatistics !== ""
    color: "#263238"

    function act(action) { image.action = action }

    Rectangle {
        id: tools
        objectName: "gridTools"
        width: parent.width
        height: props.u50
        color: "white"
        Row {
            visible: !placement.qualityControl
            anchors.left: parent.left
            anchors.leftMargin: props.u10
            anchors.verticalCenter: parent.verticalCenter
            spacing: props.u5
            IconButton {
                objectName: "toolZoomIn"
                iconName: "zoom-in"
                toolTip: qsTr("Zoom in")
                onClicked: placement.act("zoomIn")
            }
            IconButton {
                objectName: "toolZoomOut"
                iconName: "zoom-out"
                toolTip: qsTr("Zoom out")
                onClicked: placement.act("zoomOut")
            }
            IconButton {
                objectName: "toolRotateLeft"
                iconName: "rotate-left"
                toolTip: qsTr("Rotate left")
                onClicked: placement.act("rotateCCW")
            }
            IconButton {
                objectName: "toolRotateRight"
                iconName: "rotate-right"
                toolTip: qsTr("Rotate right")
                onClicked: placement.act("rotateCW")
            }
            IconButton {
                objectName: "toolMask"
                iconName: image.isMaskExtended ? "mask-9" : "mask-4"
                toolTip: image.isMaskExtended ? qsTr("Mask of 9 points: switch to 4 points")
                                              : qsTr("Mask of 4 points: switch to 9 points")
                onClicked: placement.act("toggleMaskExtended")
            }
            // The white-point and RGB pickers pick nothing yet: shown, but not offered.
            IconButton {
                objectName: "toolPickerWhite"
                iconName: "picker-white"
                toolTip: qsTr("White-point picker")
                enabled: false
            }
            IconButton {
                objectName: "toolPickerRgb"
                iconName: "picker-rgb"
                toolTip: qsTr("RGB picker")
                enabled: false
            }
            IconButton {
                objectName: "toolGrid"
                iconName: image.isGridVisible ? "grid-on" : "grid-off"
                toolTip: image.isGridVisible ? qsTr("Hide the grid") : qsTr("Show the grid")
                onClicked: placement.act("toggleGrid")
            }
            // The item's action is the one toggle of the picker: a second call would undo it.
            IconButton {
                objectName: "toolPicker"
                iconName: qaColorPicker.visible === true ? "picker-on" : "picker-off"
                toolTip: qaColorPicker.visible === true ? qsTr("Hide the colour picker")
                                                        : qsTr("Show the colour picker")
                onClicked: placement.act("togglePicker")
            }
            // Zoom steps multiply the scale: the slider runs evenly over its logarithm.
            Slider {
                objectName: "zoomSlider"
                width: props.u150
                anchors.verticalCenter: parent.verticalCenter
                minimumValue: Math.log(image.minimumZoom)
                maximumValue: Math.log(image.maximumZoom)
                value: Math.log(image.zoom)
                onValueChanged: {
                    var zoom = Math.exp(value);
                    if (Math.abs(zoom - image.zoom) > 1e-6 * zoom)
                        image.zoom = zoom;
                }
            }
        }
        Row {
            visible: placement.qualityControl
            anchors.left: parent.left
            anchors.leftMargin: props.u20
            anchors.verticalCenter: parent.verticalCenter
            spacing: props.u15
            // With nothing to evaluate there is no figure, no mark and no pass: only the note.
            VText {
                objectName: "deltaENote"
                visible: image.deltaENote !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: image.deltaENote
                font.pixelSize: props.FT_16
                color: "#EF5350"
            }
            Rectangle {
                objectName: "deltaEDot"
                visible: placement.hasFigures
                width: props.u20
                height: props.u20
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: image.deltaEIsGood ? "lightgreen" : "red"
            }
            // The large figure is the slider's ΔE, not the mean, and the slider marks the patches
            // at or below it: both say so, in small captions.
            Column {
                visible: placement.hasFigures
                anchors.verticalCenter: parent.verticalCenter
                VText {
                    objectName: "deltaLabel"
                    text: image.deltaLabel + " " + image.deltaEValue
                    font.pixelSize: props.FT_20
                    font.weight: Font.Medium
                }
                VText {
                    objectName: "deltaLabelCaption"
                    text: qsTr("SLIDER ΔE")
                    font.pixelSize: props.FT_13
                    color: "#78909C"
                }
            }
            Column {
                visible: placement.hasFigures
                anchors.verticalCenter: parent.verticalCenter
                Slider {
                    objectName: "qaSlider"
                    width: props.u200
                    minimumValue: 0
                    maximumValue: 1
                    value: image.qaSliderValue
                    onValueChanged: if (Math.abs(value - image.qaSliderValue) > 1e-9) image.qaSliderValue = value
                }
                VText {
                    objectName: "qaSliderCaption"
                    text: qsTr("MARKS PATCHES AT OR BELOW")
                    font.pixelSize: props.FT_13
                    color: "#78909C"
                }
            }
            VText {
                objectName: "deltaEStatistics"
                visible: placement.hasFigures
                width: props.u450
                anchors.verticalCenter: parent.verticalCenter
                text: image.deltaEStatistics
                font.pixelSize: props.FT_14
            }
        }
        // A Capture One job takes the TIFF of the shot shown here also when the camera's film
        // curve is stored: the profile is then fitted on the TIFF's values.
        VButton {
            objectName: "gridExtractFilmCurve"
            visible: !placement.qualityControl && image.takesC1Tif
            anchors.right: parent.right
            anchors.rightMargin: props.u10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("EXTRACT FILM CURVE")
            iconName: "film-curve"
            onClicked: Script.goFilmCurveExtraction(true)
        }
        VButton {
            objectName: "qaReport"
            visible: placement.qualityControl
            anchors.right: parent.right
            anchors.rightMargin: props.u10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("REPORT")
            iconName: "report"
            primary: true
            onClicked: placement.act("writeReport")
        }
    }
    Item {
        id: imageArea
        anchors.top: tools.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: selector.left
        clip: true
        CppImageWidget {
            id: image
            objectName: "chartImage"
            anchors.fill: parent
        }
        ColorPicker { objectName: "colorPicker" }
        QAPatchInfo {
            objectName: "qaPatchInfo"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: props.u10
        }
    }
    TargetsAndShotsSelector {
        id: selector
        objectName: "shotSelector"
        anchors.top: tools.bottom
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: props.u200
    }
}
