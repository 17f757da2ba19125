import QtQuick 2.3
import QtQuick.XmlListModel 2.0
import "../misc"

// A strip of the enabled jobs for paging through them.
ListView {
    id: strip
    orientation: ListView.Horizontal
    spacing: props.u10
    clip: true
    model: XmlListModel {
        xml: allEnabledJobs.xml
        query: "/jobs/job"
        XmlRole { name: "enabled"; query: "boolean(@enabled)" }
        XmlRole { name: "jobName"; query: "jobName/string()" }
        XmlRole { name: "targetIcon"; query: "target/targetIcon/string()" }
        XmlRole { name: "targetsCount"; query: "targetsCount/number()" }
        XmlRole { name: "currentTargetIndex"; query: "currentTargetIndex/number()" }
    }
    delegate: JobsNavigationItem {
        jobName: model.jobName
        targetIndex: Number(model.currentTargetIndex) || 0
        current: ListView.isCurrentItem
        onChosen: strip.currentIndex = index
    }
}
