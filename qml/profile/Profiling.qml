import QtQuick 2.3
import "../misc"
import "../job"
import "../bottom"
import "qrc:/qml/script.js" as Script

// Grid placement and quality control around the one chart image item, with the expert step
// before profiling.
Rectangle {
    id: page
    property bool qualityControl: false
    // The expert settings are offered once before profiling.
    property bool expertPending: false
    readonly property alias chartImage: placement.chartImage
    readonly property bool lastTargetSelected: placement.shotSelector.lastTargetSelected
    color: "#ECEFF1"

    function shown() {
        expertView.visible = false;
        if (!qualityControl)
            expertPending = !VelmorixQt.isExpertModeLocked();
    }
    function resetStage() {
        expertView.visible = false;
        expertPending = false;
    }
    function showExpert() {
        expertPending = false;
        Script.setMainTitle("  " + qsTr("Save Profile"));
        // The photograph under the expert parameters takes no shot here.
        VelmorixQt.setProfilingStage("Save Profile");
        expertView.visible = true;
    }
    function backToGrid() {
        expertView.visible = false;
        Script.setMainTitle("  " + qsTr("Place the Grid"));
        VelmorixQt.setProfilingStage("Adjust the Mask");
    }
    function profileName() {
        return String(currentJob.profileNamePrefix || "") + String(currentJob.profileName || "");
    }
    // The main button, on the grid and on the expert step alike: the next target (shown on the
    // grid), the expert step, then saving the job and profiling.
    // A name that cannot name the profile's file is refused here, before anything is saved.
    function refuseProfileName() {
        var why = VelmorixQt.profileNameRefusal(profileName());
        if (why === "")
            return false;
        nameRefused.message = "\"" + profileName() + "\" " + qsTr("cannot be the name of a profile:") + " " + why;
        nameRefused.open();
        return true;
    }
    function proceed() {
        if (!lastTargetSelected) {
            if (expertView.visible)
                backToGrid();
            placement.shotSelector.selectNextTarget();
        } else if (refuseProfileName()) {
            // Stays where the name is typed.
        } else if (expertPending) {
            showExpert();
        } else if (VelmorixQt.doesProfileExist(profileName())) {
            profileExists.open();
        } else {
            Script.saveCurrentJob(true, false, "profile", placement.chartImage);
        }
    }
    function back() {
        VelmorixQt.resetRuntime(true, false);
        Script.goProfiling(false);
        if (expertPending)
            showExpert();
    }

    // The chart image item moves the screens on as its shots load.
    Connections {
        target: placement.chartImage
        function onSignalIsLastShotChanged() {
            if (placement.chartImage.isLastShot) {
                // A profile being made keeps its progress and its answer, whose OK leads on.
                if (!page.visible && !profilingProgress.visible)
                    Script.goProfiling(false);
            } else if (filmCurveExtraction.visible) {
                // The TIFF of a shot before the last is taken: the next shot is dropped on the job.
                Script.goFrontPage(false);
            }
        }
        function onSignalIsFilmCurveMissingChanged() {
            if (placement.chartImage.isFilmCurveMissing)
                Script.goFilmCurveMissing();
        }
        function onSignalErrorExtractFilmCurveChanged() {
            Script.alertInFilmCurveExtraction(placement.chartImage.errorExtractFilmCurve);
        }
    }

    GridPlacement {
        id: placement
        objectName: "gridPlacement"
        anchors.top: parent.top
        anchors.bottom: bottomBars.top
        width: parent.width
        qualityControl: page.qualityControl
    }
    Item {
        id: bottomBars
        anchors.bottom: parent.bottom
        width: parent.width
        height: props.u80
        GridBottomBar {
            objectName: "gridBottomBar"
            anchors.fill: parent
            visible: !page.qualityControl
            nextText: page.expertPending || !page.lastTargetSelected ? qsTr("NEXT") : qsTr("START PROFILING")
            onProceed: page.proceed()
            onBack: {
                VelmorixQt.resetRuntime(false, true);
                Script.goFrontPage(false);
            }
        }
        QaBottomBar {
            objectName: "qaBottomBar"
            anchors.fill: parent
            visible: page.qualityControl
            chartImage: placement.chartImage
            onBack: page.back()
        }
    }
    JobSettingsPage {
        id: expertView
        objectName: "profilingExpert"
        anchors.fill: parent
        visible: false
        temporary: true
        saveText: page.lastTargetSelected ? qsTr("START PROFILING") : qsTr("NEXT")
        onBackPressed: page.backToGrid()
        onSavePressed: page.proceed()
    }
    AlertBox {
        id: profileExists
        objectName: "profileExistsAlert"
        title: qsTr("SAVE PROFILE")
        message: qsTr("A profile with the same name already exists!")
        rejectText: qsTr("RENAME")
        acceptText: qsTr("OVERWRITE")
        onAccepted: Script.saveCurrentJob(true, false, "profile", placement.chartImage)
    }
    AlertBox {
        id: nameRefused
        objectName: "profileNameRefusedAlert"
        title: qsTr("PROFILE NAME")
    }
    AlertJobCompleted { objectName: "gridAlertWarning"; kind: "Warning" }
    AlertJobCompleted {
        objectName: "gridAlertCritical"
        kind: "Critical"
        onConfirmed: {
            VelmorixQt.resetRuntime(false, true);
            Script.goFrontPage(false);
        }
    }
    AlertJobCompleted { objectName: "gridAlertInformation"; kind: "Information" }
}
