import QtQuick 2.3
import "../misc"
import "../job"
import "qrc:/qml/script.js" as Script

// The bottom bar of the job screens: a new job, the order of the jobs, profiling or editing.
Rectangle {
    id: bar
    property bool editing: false
    height: props.u70
    color: "white"
    Rectangle { width: parent.width; height: 1; color: "#CFD8DC" }
    VButton {
        objectName: "newJob"
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("NEW")
        iconName: "new"
        primary: true
        onClicked: {
            if (VelmorixQt.setCurrentJob("New Job", "new job", true))
                VelmorixQt.refreshCurrentJob4UI();
            Script.goSelectTargets();
        }
    }
    SortToggle {
        anchors.centerIn: parent
    }
    ProfilingEditingToggle {
        anchors.right: parent.right
        anchors.rightMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        editing: bar.editing
    }
}
