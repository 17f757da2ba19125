import QtQuick 2.3
import VelmorixLists 1.0

// The jobs as the program lists them ("allJobs" or "allEnabledJobs"), one row per job.
XmlListModel {
    query: "/jobs/job"
    // True once the rows are final: a view moved while the list swaps its rows must not take the
    // move for the user's choice.
    readonly property bool settled: status === XmlListModel.Ready
    XmlRole { name: "enabled"; query: "boolean(@enabled)" }
    XmlRole { name: "jobName"; query: "jobName/string()" }
    XmlRole { name: "modelName"; query: "target/model/string()" }
    XmlRole { name: "referenceName"; query: "target/referenceName/string()" }
    XmlRole { name: "profileType"; query: "profileType/string()" }
    XmlRole { name: "calculationSet"; query: "calculationSet/string()" }
    XmlRole { name: "qcSet"; query: "qcSet/string()" }
    XmlRole { name: "targetIcon"; query: "target/targetIcon/string()" }
    XmlRole { name: "targetTint"; query: "target/targetTint/string()" }
    XmlRole { name: "targetsCount"; query: "targetsCount/number()" }
    XmlRole { name: "currentTargetIndex"; query: "currentTargetIndex/number()" }
    XmlRole { name: "isC1InsteadOfDCP"; query: "isC1InsteadOfDCP/string()" }
}
