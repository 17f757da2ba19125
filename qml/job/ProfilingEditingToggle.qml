import QtQuick 2.3
import "../misc"
import "qrc:/qml/script.js" as Script

// Between profiling (the front page) and the job editor.
Row {
    id: toggle
    property bool editing: false
    spacing: 0
    VButton {
        objectName: "toggleProfiling"
        text: qsTr("PROFILING")
        width: props.u120
        checked: !toggle.editing
        onClicked: {
            VelmorixQt.applySortedJobsList(true, true);
            VelmorixQt.resetRuntime(false, true);
            Script.goFrontPage(false);
        }
    }
    VButton {
        objectName: "toggleJobEditor"
        text: qsTr("JOB EDITOR")
        width: props.u120
        checked: toggle.editing
        onClicked: {
            VelmorixQt.applySortedJobsList(true, true);
            VelmorixQt.resetRuntime(false, true);
            Script.goManageJobs();
        }
    }
}
