import QtQuick 2.3
import QtQuick.Dialogs 1.2
import "../misc"
import "qrc:/qml/script.js" as Script

// Takes the Capture One TIFF from which the film curve is read.
Rectangle {
    id: area
    radius: props.u5
    color: drop.containsDrag ? "#FFE0B2" : "white"
    border.color: "#B0BEC5"

    function take(url) {
        var path = Script.localPath(url);
        if (!Script.isTiffPath(path)) {
            Script.alertInFilmCurveExtraction(qsTr("Please give the TIFF that Capture One exported of this shot:\n%1").arg(path));
            return false;
        }
        VelmorixQt.dropC1Tif(path);
        return true;
    }

    Column {
        anchors.centerIn: parent
        spacing: props.u10
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/drop.png"
            width: props.u60
            height: props.u60
        }
        VText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("DRAG & DROP")
            font.pixelSize: props.FT_24
            font.weight: Font.Medium
        }
        VText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("or click to browse TIFF from Capture One")
            color: "#78909C"
        }
    }
    MouseArea {
        objectName: "filmCurveBrowse"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        // The TIFF is usually exported beside its shot: the dialogue opens where shots are.
        onClicked: {
            dialog.open();
            dialog.folder = VelmorixQt.shotFolder();
        }
    }
    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: if (drop.hasUrls && area.take(drop.urls[0])) drop.acceptProposedAction()
    }
    FileDialog {
        id: dialog
        title: qsTr("Please choose a file")
        nameFilters: [qsTr("TIFF files (*.tif *.tiff)"), qsTr("All files (*)")]
        selectMultiple: false
        onAccepted: area.take(fileUrl)
    }
}
