import QtQuick 2.3
import "../misc"

// Above the job tiles: how the jobs are ordered, following every change of the sorting.
Item {
    id: toolbar
    property bool sortingAuto: VelmorixQt.isSortingJobsAuto()
    height: props.u50
    Connections {
        target: VelmorixQt
        function onSortingJobsChanged() { toolbar.sortingAuto = VelmorixQt.isSortingJobsAuto() }
    }
    VText {
        objectName: toolbar.objectName + "Sorting"
        anchors.left: parent.left
        anchors.leftMargin: props.u20
        anchors.verticalCenter: parent.verticalCenter
        text: toolbar.sortingAuto ? qsTr("Sorted by last use") : qsTr("Sorted as you arranged them")
        font.pixelSize: props.FT_14
        color: "#78909C"
    }
}
