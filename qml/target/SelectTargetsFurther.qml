import QtQuick 2.3
import VelmorixLists 1.0
import QtQuick.Layouts 1.1
import "../misc"
import "qrc:/qml/script.js" as Script

// After the targets: save and profile, save and start another job, or the expert settings.
Rectangle {
    id: page
    color: "#ECEFF1"
    signal expertPressed()

    // Opens the name dialogue; the job is saved under the typed name, then `next` follows.
    function askName(next) {
        nameDialog.nextUI = next;
        nameDialog.open(currentJob.name);
    }

    XmlListModel {
        id: chosen
        xml: currentJob.targets
        query: "/targets/target"
        XmlRole { name: "index"; query: "index/number()" }
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "modelName"; query: "model/string()" }
        XmlRole { name: "targetIcon"; query: "targetIcon/string()" }
        XmlRole { name: "targetTint"; query: "targetTint/string()" }
    }
    MouseArea { anchors.fill: parent }

    Row {
        id: chosenRow
        anchors.top: parent.top
        anchors.topMargin: props.u20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: props.u10
        Repeater {
            model: chosen
            Column {
                Image {
                    objectName: "furtherTargetPicture_" + model.index
                    width: props.u90
                    height: props.u90
                    fillMode: Image.PreserveAspectFit
                    source: Script.workingTargetPicture(model.name, model.index)
                    asynchronous: true
                }
                VText {
                    width: props.u90
                    text: model.name
                    font.pixelSize: props.FT_14
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
    RowLayout {
        anchors.centerIn: parent
        spacing: props.u30
        Repeater {
            model: [
                { key: "Profiling", title: qsTr("Start Profiling"), text: qsTr("Save Job and go back to the Job Selector to start profiling."), button: qsTr("PROFILING") },
                { key: "New", title: qsTr("Add New Job"), text: qsTr("Save current Job and create new one."), button: qsTr("NEW") },
                { key: "Expert", title: qsTr("Expert Mode"), text: qsTr("Continue to add more parameters and Multi-Targeting."), button: qsTr("EXPERT") }
            ]
            delegate: Rectangle {
                Layout.preferredWidth: props.u300
                Layout.preferredHeight: props.u220
                radius: props.u5
                color: "white"
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: props.u20
                    VText {
                        text: modelData.title
                        font.pixelSize: props.FT_24
                        font.family: "Georgia"
                        Layout.fillWidth: true
                    }
                    VText {
                        text: modelData.text
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                    VButton {
                        objectName: "further" + modelData.key
                        text: modelData.button
                        primary: modelData.key === "Profiling"
                        Layout.alignment: Qt.AlignRight
                        onClicked: {
                            if (modelData.key === "Profiling")
                                page.askName("front");
                            else if (modelData.key === "New")
                                page.askName("new");
                            else
                                page.expertPressed();
                        }
                    }
                }
            }
        }
    }
    VButton {
        objectName: "furtherBack"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: props.u20
        text: qsTr("BACK")
        iconName: "back"
        onClicked: page.visible = false
    }
    NameDialog {
        id: nameDialog
        objectName: "saveJobDialog"
        parent: pageArea
        property string nextUI: ""
        title: qsTr("TYPE JOBNAME TO SAVE")
        onAccepted: {
            // A refused name keeps the dialogue open; the program's alert says why.
            if (Script.saveCurrentJobAs(name, true, true, nextUI, null) !== "refused")
                close();
        }
    }
}
