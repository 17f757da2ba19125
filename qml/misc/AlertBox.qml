import QtQuick 2.3
import QtQuick.Layouts 1.1
import QtQuick.Window 2.2

// A question or message with up to two buttons; "accepted" comes from the right-hand one. Long
// texts wrap, a long name anywhere, and the box grows with them up to the window's height.
// While it shows it holds the keyboard, so that no key reaches what lies beneath: a message
// with OK alone closes on Return and on Escape, a question closes on Escape as its left-hand
// choice and takes no Return. Closed, it gives the keys back to where they were.
ModalBox {
    id: alert
    property string title: ""
    property string message: ""
    property string iconName: "warning"
    property string acceptText: qsTr("OK")
    property string rejectText: ""
    property string namePrefix: objectName
    // "Critical", "Warning" or "Information": the level of its line in the log. A question or a
    // note is information; a message that something could not be done is a warning.
    property string kind: rejectText !== "" || iconName === "information" ? "Information" : "Warning"
    signal accepted()
    signal rejected()

    // Written to the log as the program's own alerts are.
    function open() {
        VelmorixQt.logAlert(kind, title, message);
        visible = true;
    }
    function close() { visible = false }
    function accept() { alert.close(); alert.accepted() }
    function reject() { alert.close(); alert.rejected() }

    // The item that held the keys when the alert came.
    property Item keysBefore: null
    onVisibleChanged: {
        if (visible) {
            if (!keys.activeFocus)
                keysBefore = Window.activeFocusItem;
            keys.forceActiveFocus();
            return;
        }
        var before = keysBefore;
        keysBefore = null;
        if (!keys.activeFocus)
            return;
        keys.focus = false;
        if (before && before.visible)
            before.forceActiveFocus();
    }
    Item {
        id: keys
        Keys.onPressed: {
            event.accepted = true;
            if (event.key === Qt.Key_Escape)
                alert.rejectText !== "" ? alert.reject() : alert.accept();
            else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && alert.rejectText === "")
                alert.accept();
        }
        Keys.onReleased: event.accepted = true
    }

    panelHeight: Math.max(props.u250, Math.min(content.implicitHeight + 2 * props.u20,
                                               alert.height - 2 * props.u20))

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: props.u20
        spacing: props.u10
        RowLayout {
            spacing: props.u10
            Image {
                source: alert.iconName !== "" ? "qrc:/assets/icons/" + alert.iconName + ".png" : ""
                Layout.preferredWidth: props.u30
                Layout.preferredHeight: props.u30
            }
            VText {
                objectName: alert.namePrefix + "Title"
                text: alert.title
                font.pixelSize: props.FT_22
                font.weight: Font.Bold
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                Layout.fillWidth: true
            }
        }
        VText {
            objectName: alert.namePrefix + "Message"
            text: alert.message
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            elide: Text.ElideNone
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: props.u10
            VButton {
                objectName: alert.namePrefix + "Reject"
                visible: alert.rejectText !== ""
                text: alert.rejectText
                onClicked: alert.reject()
            }
            VButton {
                objectName: alert.namePrefix + "Accept"
                text: alert.acceptText
                primary: true
                onClicked: alert.accept()
            }
        }
    }
}
