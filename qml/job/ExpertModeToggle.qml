import QtQuick 2.3
import "../misc"

// Which profiles' parameters are shown; a kind whose parameters are all locked is left out.
// The tab of the job's kind shows until another is clicked; a change of the kind, or the page
// shown again, brings the kind's tab back. While a profile is being made only the tab of its
// kind is offered: the others hold nothing for it.
Row {
    id: toggle
    property bool profileKindOnly: false
    // "itemAll" (every kind), "itemCamera", "itemC1" or "itemIcc".
    readonly property string group: profileKindOnly ? profileGroup : (chosen !== "" ? chosen : kindGroup)
    readonly property string kindGroup: currentJob.isC1InsteadOfDCP === true ? "itemC1" : "itemCamera"
    readonly property string profileGroup: ({ "DCP": "itemCamera", "C1": "itemC1", "ICC": "itemIcc" })[String(currentJob.profileNameTag)] || kindGroup
    property string chosen: ""
    onKindGroupChanged: chosen = ""
    onVisibleChanged: chosen = ""
    spacing: 0
    Repeater {
        model: [
            { group: "itemAll", text: qsTr("All Profiles"), hidden: currentJob.expertRemoveAllTab === true || currentJob.expertAllAllLocked === true },
            { group: "itemCamera", text: qsTr("Digital Camera Profiles (RAW)"), hidden: currentJob.expertCameraAllLocked === true },
            { group: "itemC1", text: qsTr("Capture One Profiles"), hidden: currentJob.expertC1AllLocked === true },
            { group: "itemIcc", text: qsTr("ICC Profiles"), hidden: currentJob.expertIccAllLocked === true }
        ]
        delegate: VButton {
            objectName: "expertTab_" + modelData.group
            visible: !modelData.hidden && (!toggle.profileKindOnly || modelData.group === toggle.profileGroup)
            text: modelData.text
            width: props.u220
            height: props.u30
            checked: toggle.group === modelData.group
            onClicked: toggle.chosen = modelData.group
        }
    }
}
