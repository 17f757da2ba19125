import QtQuick 2.3
import "../misc"

// Above the job tiles: how the jobs are ordered.
Item {
    height: props.u50
    VText {
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        text: VelmorixQt.isSortingJobsAuto() ? qsTr("Sorted by last use") : qsTr("Sorted as you arranged them")
        font.pixelSize: props.FT_14
        color: "#78909C"
    }
}
