import QtQuick 2.3
import "qrc:/qml/script.js" as Script

// The entries of one selector list; an entry with a child list opens that list in place. The
// current value chosen again only closes the list: nothing changed.
DropDown {
    id: popup
    property string listName: ""
    property var list: null
    property string current: ""
    signal chosen(string value)

    function show(name) {
        list = Script.initListModelWithObject(entriesModel, Script.getListFromName(name));
        listName = name;
        open();
    }
    readonly property bool hasInfo: list !== null && list.infoText !== ""
    width: Math.max(hasInfo ? props.u250 : props.u150,
                    Script.modelWidth(list) * props.FT_16 * 0.7 + props.u30)
    height: entries.height + (hasInfo ? info.height + props.u10 : 0) + props.u10
    radius: props.u5
    ListModel { id: entriesModel }
    ListView {
        id: entries
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: props.u5
        height: Math.min(entriesModel.count, 12) * props.u30
        clip: true
        model: entriesModel
        delegate: Rectangle {
            width: ListView.view.width
            height: props.u30
            color: rowMouse.containsMouse ? "#ECEFF1" : (model.value === popup.current ? "#CFD8DC" : "white")
            VText {
                anchors.fill: parent
                anchors.leftMargin: props.u10
                verticalAlignment: Text.AlignVCenter
                text: model.label + (model.child !== "" ? "  \u25B8" : "")
            }
            MouseArea {
                id: rowMouse
                objectName: "popupEntry_" + model.value
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    if (model.child !== "") {
                        popup.show(model.child);
                    } else {
                        popup.close();
                        if (model.value !== popup.current)
                            popup.chosen(model.value);
                    }
                }
            }
        }
    }
    // What the parameter does, under its values.
    Column {
        id: info
        objectName: "popupInfo"
        visible: popup.hasInfo
        anchors.top: entries.bottom
        anchors.topMargin: props.u10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: props.u15
        anchors.rightMargin: props.u15
        spacing: props.u5
        Rectangle {
            width: parent.width
            height: 1
            color: "#CFD8DC"
        }
        VText {
            objectName: "popupInfoHeading"
            width: parent.width
            text: popup.list ? popup.list.infoHeading : ""
            font.pixelSize: props.FT_14
            font.weight: Font.Medium
            color: "#78909C"
        }
        VText {
            objectName: "popupInfoText"
            width: parent.width
            text: popup.list ? popup.list.infoText : ""
            font.pixelSize: props.FT_14
            wrapMode: Text.WordWrap
        }
    }
}
