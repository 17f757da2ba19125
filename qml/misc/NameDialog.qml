import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Layouts 1.1

// Asks for a name. "accepted" carries the typed text; the owner closes the dialogue when it
// takes the name, so a refused name leaves it open with its text. Return accepts and Escape
// cancels while it shows; closed, it takes no key (its field gives up the focus). The reason a
// name was refused goes as soon as the name changes.
ModalBox {
    id: dialog
    property string title: ""
    property string hint: ""
    property alias name: field.text
    property string error: ""
    property string namePrefix: objectName
    signal accepted(string name)
    signal rejected()

    function open(preset) {
        error = "";
        field.text = preset === undefined ? "" : preset;
        visible = true;
        field.forceActiveFocus();
        field.selectAll();
    }
    function close() { visible = false }
    // However it is hidden, a hidden field would still take the keys typed next.
    onVisibleChanged: if (!visible) field.focus = false
    function cancel() {
        close();
        rejected();
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: props.u20
        spacing: props.u10
        VText {
            objectName: dialog.namePrefix + "Title"
            text: dialog.title
            font.pixelSize: props.FT_22
            font.weight: Font.Bold
            Layout.fillWidth: true
        }
        VText {
            visible: dialog.hint !== ""
            text: dialog.hint
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: dialog.namePrefix + "Field"
            Layout.fillWidth: true
            font.family: "Roboto"
            font.pixelSize: props.FT_18
            onAccepted: if (dialog.visible) dialog.accepted(text)
            onTextChanged: dialog.error = ""
            Keys.onEscapePressed: if (dialog.visible) dialog.cancel()
        }
        VText {
            objectName: dialog.namePrefix + "Error"
            text: dialog.error
            color: "#C62828"
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: props.u10
            VButton {
                objectName: dialog.namePrefix + "Cancel"
                text: qsTr("CANCEL")
                onClicked: dialog.cancel()
            }
            VButton {
                objectName: dialog.namePrefix + "Ok"
                text: qsTr("OK")
                primary: true
                onClicked: dialog.accepted(field.text)
            }
        }
    }
}
