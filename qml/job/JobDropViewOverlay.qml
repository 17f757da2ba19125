import QtQuick 2.3
import QtQuick.Dialogs 1.2
import "../misc"
import "qrc:/qml/script.js" as Script

// Takes a chart photograph for one job, dropped or chosen; only the first file counts. The program
// decides whether it is a shot and says so when it is not.
DropArea {
    id: overlay
    property string jobName: ""
    // The last file handed to the program from here.
    property string lastShot: ""

    function take(url) {
        lastShot = Script.localPath(url);
        if (lastShot === "")
            return false;
        if (VelmorixQt.setCurrentJob(jobName, "dropped", false))
            VelmorixQt.refreshCurrentJob4UI();
        VelmorixQt.dropShot(lastShot);
        return true;
    }
    // Set once it is open: a folder set before the first open(), which makes the dialogue, is lost.
    function browse() {
        fileDialog.open();
        fileDialog.folder = VelmorixQt.shotFolder();
    }

    keys: ["text/uri-list"]
    onEntered: drag.accepted = drag.hasUrls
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
        // The camera raw files the program profiles first, everything else second.
        nameFilters: [qsTr("Camera raw files") + " (*.dng *.3fr *.arw *.cr2 *.cr3 *.crw *.dcr *.erf *.fff "
                      + "*.iiq *.kdc *.mef *.mos *.mrw *.nef *.nrw *.orf *.pef *.raf *.raw *.rw2 *.rwl "
                      + "*.sr2 *.srf *.srw *.x3f)", qsTr("All files (*)")]
        selectMultiple: false
        onAccepted: overlay.take(fileUrls.length > 0 ? fileUrls[0] : fileUrl)
    }
}
