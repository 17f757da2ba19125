import QtQuick 2.3
import "../misc"

// A strip of the enabled jobs (a JobsModel of them) for paging through them.
ListView {
    id: strip
    orientation: ListView.Horizontal
    spacing: props.u10
    clip: true
    delegate: JobsNavigationItem {
        jobName: model.jobName
        targetIndex: Number(model.currentTargetIndex) || 0
        listedTint: model.targetTint
        current: ListView.isCurrentItem
        onChosen: strip.currentIndex = index
    }
}
