import QtQuick 2.3
import QtQuick.Controls 1.2
import VelmorixLists 1.0
import "../misc"

// The job's custom information. It is in use while the job holds some, or once turned on to
// be typed; turned off, the job's information is emptied.
Item {
    id: info
    property bool editing: false
    readonly property bool hasInfo: /<value>[^<]+<\/value>/.test(String(currentJob.info || ""))
    readonly property bool useCustom: hasInfo || editing

    function toggle() {
        if (!useCustom) {
            editing = true;
            return;
        }
        editing = false;
        for (var i = 0; i < items.count; ++i) {
            if (items.get(i).value !== "")
                VelmorixQt.infoParamChanged(items.get(i).name, "");
        }
    }

    onVisibleChanged: if (visible) editing = false
    XmlListModel {
        id: items
        xml: currentJob.info || ""
        query: "/info/item"
        // A changed value keeps its row, so the field typed into next is not made anew.
        XmlRole { name: "name"; query: "name/string()"; isKey: true }
        XmlRole { name: "value"; query: "value/string()" }
    }
    VButton {
        id: toggle
        objectName: "customInfoToggle"
        text: info.useCustom ? qsTr("USE CUSTOM INFO IN PROFILE") : qsTr("CUSTOM INFO IS DISABLED")
        width: props.u300
        height: props.u30
        checked: info.useCustom
        onClicked: info.toggle()
    }
    ListView {
        anchors.top: toggle.bottom
        anchors.topMargin: props.u10
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: props.u5
        clip: true
        enabled: info.useCustom
        opacity: enabled ? 1 : 0.5
        model: items
        delegate: Row {
            spacing: props.u10
            VText {
                width: props.u150
                text: model.name
                font.pixelSize: props.FT_14
                anchors.verticalCenter: parent.verticalCenter
            }
            TextField {
                objectName: "info_" + model.name
                width: info.width - props.u170
                text: model.value
                font.family: "Roboto"
                // Sent as typed: a button pressed next takes no focus, so the field's end of
                // editing may never come.
                onTextChanged: if (activeFocus && text !== model.value) VelmorixQt.infoParamChanged(model.name, text)
            }
        }
    }
}
