import QtQuick 2.3
import QtQuick.Dialogs 1.2
import "../misc"
import "qrc:/qml/script.js" as Script

// Takes a chart photograph for one job, dropped or chosen; only the first file counts.
DropArea {
    id: overlay
    property string jobName: ""
    // The last photograph handed to the program from here.
    property string lastShot: ""
    // Files whose names end like these are never shots.
    readonly property var notShots: [".bmp", ".dcp", ".icc", ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".txt"]

    function isShot(url) {
        var name = String(url).toLowerCase();
        for (var i = 0; i < notShots.length; ++i) {
            if (name.length >= notShots[i].length &&
                name.lastIndexOf(notShots[i]) === name.length - notShots[i].length)
                return false;
        }
        return name !== "";
    }
    function take(url) {
        if (!isShot(url))
            return false;
        lastShot = Script.localPath(url);
        if (VelmorixQt.setCurrentJob(jobName, "dropped", false))
            VelmorixQt.refreshCurrentJob4UI();
        VelmorixQt.dropShot(lastShot);
        return true;
    }
    function browse() { fileDialog.open() }

    keys: ["text/uri-list"]
    onEntered: drag.accepted = drag.hasUrls && isShot(drag.urls[0])
    onDropped: {
        if (drop.hasUrls && take(drop.urls[0]))
            drop.acceptProposedAction();
    }

    Rectangle {
        anchors.fill: parent
        visible: overlay.containsDrag
        color: "#66E65100"
        border.color: "#E65100"
        border.width: props.u5
        radius: props.u5
        Image {
            anchors.centerIn: parent
            source: "qrc:/assets/icons/drop.png"
            width: props.u60
            height: props.u60
        }
    }
    FileDialog {
        id: fileDialog
        title: qsTr("Please choose a file")
        nameFilters: [qsTr("All files (*)")]
        selectMultiple: false
        onAccepted: overlay.take(fileUrls.length > 0 ? fileUrls[0] : fileUrl)
    }
}
