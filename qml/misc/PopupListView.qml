import QtQuick 2.3
import "qrc:/qml/script.js" as Script

// The entries of one selector list; an entry with a child list opens that list in place.
Rectangle {
    id: popup
    property string listName: ""
    property var list: null
    property string current: ""
    signal chosen(string value)

    function show(name) {
        list = Script.initListModelWithObject(entriesModel, Script.getListFromName(name));
        listName = name;
        visible = true;
    }
    visible: false
    z: 50
    width: Math.max(props.u150, Script.modelWidth(list) * props.FT_16 * 0.7 + props.u30)
    height: Math.min(entriesModel.count, 12) * props.u30 + props.u10
    color: "white"
    border.color: "#B0BEC5"
    radius: props.u5
    ListModel { id: entriesModel }
    ListView {
        anchors.fill: parent
        anchors.margins: props.u5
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
                        popup.visible = false;
                        popup.chosen(model.value);
                    }
                }
            }
        }
    }
}
