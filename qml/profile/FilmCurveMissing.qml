import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// The job needs a film curve that is not there yet.
Rectangle {
    color: "#ECEFF1"
    Column {
        anchors.centerIn: parent
        width: props.u600
        spacing: props.u20
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/film-curve.png"
            width: props.u60
            height: props.u60
        }
        VText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Could not find a Film Curve!")
            font.pixelSize: props.FT_30
            font.family: "Georgia"
        }
        VText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            text: qsTr("Please load the corresponding TIFF processed in Capture One with these settings:\nWhite Balance: picked on the chart's white patch\nICC Profile: 'Embed camera profile'\nCurve: 'Linear Response'")
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: props.u20
            VButton {
                objectName: "filmCurveHelp"
                text: qsTr("HELP")
                iconName: "info"
                onClicked: VelmorixQt.helpFilmCurveExtraction()
            }
            VButton {
                objectName: "filmCurveMissingOk"
                text: qsTr("OK")
                primary: true
                onClicked: Script.goFilmCurveExtraction()
            }
        }
    }
}
