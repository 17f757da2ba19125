import QtQuick 2.3
import "qrc:/qml/script.js" as Script

// One expert parameter: its title, the chosen value (opens the list) and the lock.
Item {
    id: combo
    property string listName: ""
    property string value: ""
    property bool locked: false
    property bool lockFixed: false
    readonly property var list: Script.getListFromName(listName)
    signal valueChosen(string value)
    signal lockToggled(bool locked)
    // A locked value is not offered for change: pressing it asks for this instead.
    signal lockedPressed()

    implicitWidth: props.u250
    implicitHeight: props.u60

    VText {
        id: heading
        text: combo.list ? combo.list.title : combo.listName
        font.pixelSize: props.FT_14
        font.weight: Font.Medium
        color: "#78909C"
    }
    Rectangle {
        id: field
        anchors.top: heading.bottom
        anchors.topMargin: props.u5
        width: parent.width - lock.width - props.u5
        height: props.u30
        radius: props.u5
        color: "white"
        border.color: "#B0BEC5"
        VText {
            anchors.fill: parent
            anchors.leftMargin: props.u10
            verticalAlignment: Text.AlignVCenter
            text: Script.getLabelFromValue(combo.list, combo.value)
        }
        MouseArea {
            objectName: "combo_" + combo.listName
            anchors.fill: parent
            onClicked: combo.locked ? combo.lockedPressed() : popup.show(combo.listName)
        }
    }
    IconButton {
        id: lock
        objectName: "lock_" + combo.listName
        anchors.verticalCenter: field.verticalCenter
        anchors.right: parent.right
        width: props.u30
        height: props.u30
        iconName: combo.locked ? "lock" : "unlock"
        toolTip: combo.locked ? qsTr("Unlock the parameter") : qsTr("Lock the parameter")
        enabled: !combo.lockFixed
        onClicked: combo.lockToggled(!combo.locked)
    }
    PopupListView {
        id: popup
        objectName: "popup_" + combo.listName
        opener: field
        anchors.top: field.bottom
        current: combo.value
        onChosen: combo.valueChosen(value)
    }
}
