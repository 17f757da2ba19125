import QtQuick 2.3
import "../misc"

// Automatic (by last use) or fixed order of the jobs.
Row {
    id: toggle
    property bool isAuto: VelmorixQt.isSortingJobsAuto()
    spacing: props.u5
    Connections {
        target: VelmorixQt
        function onSortingJobsChanged() { toggle.isAuto = VelmorixQt.isSortingJobsAuto() }
    }
    function choose(auto) {
        if (auto === isAuto)
            return;
        VelmorixQt.setSortingJobsAuto(auto);
        isAuto = VelmorixQt.isSortingJobsAuto();
        note.open();
    }
    Image {
        source: "qrc:/assets/icons/sort.png"
        width: props.u25
        height: props.u25
        anchors.verticalCenter: parent.verticalCenter
    }
    VButton {
        objectName: "sortAuto"
        text: qsTr("AUTO")
        width: props.u80
        checked: toggle.isAuto
        onClicked: toggle.choose(true)
    }
    VButton {
        objectName: "sortFixed"
        text: qsTr("FIXED")
        width: props.u80
        checked: !toggle.isAuto
        onClicked: toggle.choose(false)
    }
    AlertBox {
        id: note
        objectName: "sortNote"
        parent: pageArea
        iconName: "information"
        title: qsTr("You changed the Sorting")
        message: toggle.isAuto ? qsTr("Now your jobs will be sorted chronologically by last used")
                               : qsTr("Now your jobs keep the order you give them")
    }
}
