import QtQuick 2.3
import VelmorixLists 1.0
import "../misc"
import "qrc:/qml/script.js" as Script

// The expert parameters of one kind of profile, each with its lock.
Item {
    id: expert
    property string group: "itemCamera"
    property bool trimmed: false
    // Changes while profiling last for the run only.
    property bool temporary: false

    XmlListModel {
        id: parameters
        xml: expert.trimmed ? (currentJob.expertTrimmed || "") : (currentJob.expert || "")
        query: expert.group === "itemAll" ? "/expertSettings/*" : "/expertSettings/" + expert.group
        XmlRole { name: "index"; query: "index/number()" }
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "value"; query: "value/string()" }
        XmlRole { name: "locked"; query: "locked/string()" }
        XmlRole { name: "lockFixed"; query: "lockFixed/string()" }
    }
    GridView {
        id: grid
        objectName: "expertParameters"
        anchors.fill: parent
        cellWidth: props.u280
        cellHeight: props.u75
        clip: true
        model: parameters
        delegate: ComboBoxLock {
            width: props.u260
            listName: model.name
            value: model.value
            locked: model.locked === "true"
            lockFixed: model.lockFixed === "true"
            z: 100 - index
            onValueChosen: {
                // The program forgets the set once a parameter departs from it; the screens
                // keep its name, marked as modified, so that SAVE SET can store it again.
                var setName = currentJob.expertSetName;
                VelmorixQt.expertParamChanged(model.name, value, expert.temporary);
                currentJob.expertSetName = Script.modifiedSetName(setName);
            }
            onLockedPressed: lockNote.open()
            onLockToggled: {
                VelmorixQt.expertParamLockChanged(model.name, locked);
                if (locked)
                    lockNote.open();
            }
        }
    }
    VText {
        objectName: "noMoreParameters"
        anchors.centerIn: parent
        visible: parameters.status === XmlListModel.Ready && parameters.count === 0
        text: qsTr("NO MORE PARAMETERS")
        color: "#78909C"
        font.pixelSize: props.FT_20
    }
    AlertBox {
        id: lockNote
        objectName: "parameterLockedAlert"
        parent: pageArea
        iconName: "lock"
        // A note of what a lock does, at every press of one: nothing went wrong.
        kind: "Information"
        title: qsTr("Parameter is locked")
        message: qsTr("The parameter won't be changeable during the job procedure.")
    }
}
