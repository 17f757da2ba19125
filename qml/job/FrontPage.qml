import QtQuick 2.3
import "../misc"
import "../bottom"
import "qrc:/qml/script.js" as Script

// The enabled jobs in perspective; the one in front is the chosen one, and a chart
// photograph dropped on it (or chosen below) starts its profiling.
Rectangle {
    id: page
    color: "#ECEFF1"
    readonly property int count: jobs.count
    // The view keeps its last tile as current when its rows are all gone (the last enabled job
    // switched off): no tile shown, no job chosen.
    readonly property string chosenJob: jobs.count > 0 && view.currentItem ? view.currentItem.jobName : ""

    // While the jobs reload, the view moves through rows that come and go: that is not the
    // user's choice, and the job made current stays.
    function makeChosenJobCurrent() {
        if (jobs.count > 0 && jobs.settled)
            VelmorixQt.setCurrentEnabledJobByIndex(view.currentIndex, "FrontPage", false);
    }
    // The first time the jobs are shown, the one in front becomes the program's job (and a shot
    // given on the command line goes to it), whether the page shows at start or after the intro.
    // Without a job the program tells why a shot given on the command line is not taken.
    function takeFirstJob() {
        if (!visible || !jobs.settled)
            return;
        if (jobs.count === 0)
            VelmorixQt.processCommandLineArgs();
        else if (allEnabledJobs.currentIndex < 0)
            makeChosenJobCurrent();
    }
    onVisibleChanged: {
        if (!visible)
            return;
        followCurrent();
        takeFirstJob();
    }

    JobsModel {
        id: jobs
        xml: allEnabledJobs.xml
        onSettledChanged: {
            if (!settled)
                return;
            page.followCurrent();
            page.takeFirstJob();
        }
    }
    // The job in front is the program's current job, whichever screen chose it.
    function followCurrent() {
        var index = allEnabledJobs.currentIndex;
        if (index >= 0 && index < jobs.count)
            view.currentIndex = index;
    }
    Connections {
        target: VelmorixQt
        function onCurrentJobIndexChanged() { page.followCurrent() }
    }

    JobToolbar { id: toolbar; width: parent.width; objectName: "frontJobToolbar" }

    PathView {
        id: view
        objectName: "frontJobs"
        anchors.top: toolbar.bottom
        anchors.bottom: info.top
        anchors.bottomMargin: props.u10
        width: parent.width
        model: jobs
        pathItemCount: Math.min(jobs.count, 5)
        preferredHighlightBegin: 0.5
        preferredHighlightEnd: 0.5
        highlightRangeMode: PathView.StrictlyEnforceRange
        clip: true
        path: Path {
            // Margins keep the outer tiles whole in the window.
            startX: view.width * 0.12; startY: view.height / 2
            PathAttribute { name: "tileScale"; value: 0.6 }
            PathAttribute { name: "tileZ"; value: 0 }
            PathLine { x: view.width / 2; y: view.height / 2 }
            PathAttribute { name: "tileScale"; value: 1.0 }
            PathAttribute { name: "tileZ"; value: 10 }
            PathLine { x: view.width * 0.88; y: view.height / 2 }
            PathAttribute { name: "tileScale"; value: 0.6 }
            PathAttribute { name: "tileZ"; value: 0 }
        }
        delegate: JobTileView {
            scale: PathView.tileScale === undefined ? 1 : PathView.tileScale
            z: PathView.tileZ === undefined ? 0 : PathView.tileZ
            jobName: model.jobName
            cameraModel: model.modelName
            referenceName: model.referenceName
            profileType: model.profileType
            calculationSet: model.calculationSet
            qcSet: model.qcSet
            targetsCount: Number(model.targetsCount) || 0
            targetIndex: Number(model.currentTargetIndex) || 0
            jobEnabled: model.enabled
            current: PathView.isCurrentItem
            onChosen: view.currentIndex = index
        }
        onCurrentIndexChanged: if (page.visible) page.makeChosenJobCurrent()
    }
    // Jobs switched off in the job editor are still jobs: the page says where they are.
    JobsModel { id: everyJob; xml: allJobs.xml }
    VText {
        objectName: "frontNoJobs"
        anchors.centerIn: view
        visible: jobs.settled && jobs.count === 0
        text: everyJob.count === 0 ? qsTr("Press NEW to create your first job")
                                   : qsTr("No job is switched on: switch one on in the JOB EDITOR, or press NEW")
        color: "#78909C"
        font.pixelSize: props.FT_20
    }
    JobInfoSlide {
        id: info
        objectName: "frontJobInfo"
        anchors.bottom: bottomBar.top
        anchors.bottomMargin: props.u10
        anchors.horizontalCenter: parent.horizontalCenter
        width: props.u600
        height: props.u70
        jobName: page.chosenJob
    }
    BottomBar {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
