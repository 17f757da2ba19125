import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.XmlListModel 2.12

// The first screen until the job screens arrive: the jobs by name.
Window {
    id: mainWindow
    visible: true
    width: VelmorixQt.refWidth()
    height: VelmorixQt.refHeight()
    title: "  Select your Job"
    color: "#dcdcdc"

    XmlListModel {
        id: jobsModel
        xml: allJobs.xml
        query: "/jobs/job"
        XmlRole { name: "jobName"; query: "jobName/string()" }
    }

    Column {
        anchors.fill: parent
        anchors.margins: props.u20
        spacing: props.u10

        Text {
            text: qsTr("Select your Job")
            font.pixelSize: props.FT_30
        }
        ListView {
            width: parent.width
            height: parent.height - props.u60
            model: jobsModel
            spacing: props.u5
            delegate: Text {
                text: jobName
                font.pixelSize: props.FT_20
            }
        }
    }
}
