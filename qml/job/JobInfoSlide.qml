import QtQuick 2.3
import "../misc"

// Where the chart photograph of the chosen job goes: dropped here or chosen in a dialogue.
Rectangle {
    id: slide
    property string jobName: ""
    radius: props.u5
    color: "white"
    border.color: "#B0BEC5"
    Row {
        anchors.centerIn: parent
        spacing: props.u15
        Image {
            source: "qrc:/assets/icons/drop.png"
            width: props.u40
            height: props.u40
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VText {
                text: qsTr("DRAG & DROP")
                font.pixelSize: props.FT_20
                font.weight: Font.Medium
            }
            VText {
                objectName: "jobInfoHint"
                width: Math.min(implicitWidth, slide.width - props.u100)
                text: slide.jobName === "" ? qsTr("Create a job, or switch one on, first")
                                            : qsTr("your chart photograph for") + " " + slide.jobName + " " + qsTr("or click to browse")
                font.pixelSize: props.FT_14
                color: "#78909C"
            }
        }
    }
    ShotsAwaited {
        anchors.fill: parent
        jobName: slide.jobName
    }
    MouseArea {
        objectName: "jobInfoBrowse"
        anchors.fill: parent
        enabled: slide.jobName !== ""
        cursorShape: Qt.PointingHandCursor
        onClicked: drop.browse()
    }
    JobDropViewOverlay {
        id: drop
        objectName: "jobInfoDrop"
        anchors.fill: parent
        enabled: slide.jobName !== ""
        jobName: slide.jobName
    }
}
