import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.XmlListModel 2.0
import "../misc"

// The custom information written into the profile.
Item {
    id: info
    property bool useCustom: true
    XmlListModel {
        id: items
        xml: currentJob.info || ""
        query: "/info/item"
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "value"; query: "value/string()" }
    }
    VButton {
        id: toggle
        objectName: "customInfoToggle"
        text: info.useCustom ? qsTr("USE CUSTOM INFO IN PROFILE") : qsTr("CUSTOM INFO IS DISABLED")
        width: props.u300
        height: props.u30
        checked: info.useCustom
        onClicked: info.useCustom = !info.useCustom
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
                onEditingFinished: if (text !== model.value) VelmorixQt.infoParamChanged(model.name, text)
            }
        }
    }
}
