import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// The sets of expert parameters: saved, duplicated, deleted, loaded.
Row {
    id: settings
    spacing: props.u10

    function save(name) {
        if (VelmorixQt.doesSetExist(name)) {
            setExists.setName = name;
            setExists.open();
            return;
        }
        store(name);
    }
    // A refused name is kept in the field beside the program's alert, to be corrected.
    function store(name) {
        VelmorixQt.saveSet(name);
        if (VelmorixQt.doesSetExist(name))
            bar.showJobSet();
    }

    ExpertModeBar { id: bar }
    VButton {
        objectName: "saveSet"
        text: qsTr("SAVE SET")
        iconName: "save"
        width: props.u130
        height: props.u30
        enabled: bar.setName !== ""
        onClicked: settings.save(bar.setName)
    }
    IconButton {
        objectName: "duplicateSet"
        width: props.u30
        height: props.u30
        iconName: "duplicate"
        toolTip: qsTr("Duplicate the set")
        enabled: bar.setName !== ""
        onClicked: duplicateDialog.open(Script.plainSetName(bar.setName) + " " + qsTr("Copy"))
    }
    IconButton {
        objectName: "deleteSet"
        width: props.u30
        height: props.u30
        iconName: "delete"
        toolTip: qsTr("DELETE CURRENT SET")
        enabled: bar.setName !== ""
        // A name no set can have is refused before the user is asked to confirm.
        onClicked: if (!VelmorixQt.isSetDeletionRefused(bar.setName)) deleteAlert.open()
    }
    AlertBox {
        id: setExists
        objectName: "setExistsAlert"
        parent: pageArea
        property string setName: ""
        title: qsTr("SAVE SET")
        message: qsTr("A set with the same name already exists!")
        rejectText: qsTr("RENAME")
        acceptText: qsTr("OVERWRITE")
        onRejected: renameDialog.open(setName)
        onAccepted: settings.store(setName)
    }
    NameDialog {
        id: renameDialog
        objectName: "renameSetDialog"
        parent: pageArea
        title: qsTr("SAVE SET")
        onAccepted: {
            settings.save(name);
            // Stored, or asked about: the name is taken. A refused one stays to be corrected.
            if (VelmorixQt.doesSetExist(name))
                close();
        }
    }
    NameDialog {
        id: duplicateDialog
        objectName: "duplicateSetDialog"
        parent: pageArea
        title: qsTr("SAVE SET")
        onAccepted: {
            if (VelmorixQt.doesSetExist(name)) {
                error = qsTr("A set with the same name already exists!");
                return;
            }
            VelmorixQt.duplicateSet(bar.setName, name);
            // A refused name keeps the dialogue open with it; the program's alert says why.
            if (VelmorixQt.doesSetExist(name))
                close();
        }
    }
    AlertBox {
        id: deleteAlert
        objectName: "deleteSetAlert"
        parent: pageArea
        title: qsTr("DELETE SET")
        message: qsTr("If you delete this Set all settings and information will be lost. Are you sure ?")
        iconName: "delete"
        rejectText: qsTr("CANCEL")
        acceptText: qsTr("DELETE")
        onAccepted: {
            VelmorixQt.deleteSet(bar.setName);
            bar.showJobSet();
        }
    }
}
