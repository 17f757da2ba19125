import QtQuick 2.3
import QtQuick.Window 2.2
import QtQml.Models 2.1
import QtQuick.Controls 1.2
import QtQuick.Layouts 1.1
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import "./job"
import "./target"
import "./profile"
import "./misc"
import "./intro"
import "qrc:/qml/script.js" as Script

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    visible: true

    property string mainTitle: "  " + qsTr("Select your Job")
    // The intro pages keep the window at its design size.
    property bool locked: false
    readonly property var pages: [intro, introPage, frontPage, jobsSlide, manageJobs, targetsOverview,
                                  selectTargets, filmCurveMissing, filmCurveExtraction, profilingPage,
                                  profilingProgress]

    title: mainTitle
    width: props.u1200
    height: props.u800
    minimumWidth: props.u1200
    minimumHeight: props.u800
    maximumWidth: locked ? minimumWidth : 16777215
    maximumHeight: locked ? minimumHeight : 16777215
    color: "#ECEFF1"

    // Shows or leaves the intro; the program asks for it at start and from the menu.
    function setShowIntro(show) {
        VelmorixQt.setEnabledIntro(show);
        showIntroItem.checked = show;
        if (show) {
            Script.goIntroPage(0);
            mainToolbar.titleState = "INTRO";
            mainToolbar.magnifier = "INVISIBLE";
        } else if (intro.visible || introPage.visible) {
            Script.goFrontPage(false);
        }
    }

    FontLoader { source: "qrc:/assets/fonts/Roboto-Bold.ttf" }
    FontLoader { source: "qrc:/assets/fonts/Roboto-Medium.ttf" }
    FontLoader { source: "qrc:/assets/fonts/Roboto-Light.ttf" }
    FontLoader { source: "qrc:/assets/fonts/Roboto-Regular.ttf" }

    menuBar: MenuBar {
        Menu {
            title: qsTr("File")
            MenuItem {
                objectName: "menuPreferences"
                text: qsTr("Preferences...")
                onTriggered: VelmorixQt.menuAction_Preferences()
            }
            MenuItem {
                objectName: "menuQuit"
                text: qsTr("Quit")
                onTriggered: Qt.quit()
            }
        }
        Menu {
            title: qsTr("Help")
            MenuItem {
                objectName: "menuCheckForUpdates"
                text: qsTr("Check for Updates...")
                onTriggered: VelmorixQt.menuAction_CheckForUpdates()
            }
            MenuItem {
                objectName: "menuSupport"
                text: qsTr("Support...")
                onTriggered: VelmorixQt.menuAction_Support()
            }
            MenuItem {
                id: showIntroItem
                objectName: "menuShowIntro"
                text: qsTr("Show Intro")
                checkable: true
                checked: VelmorixQt.isIntroEnabled()
                // The program answers with the new state, which sets the check again.
                onTriggered: VelmorixQt.menuAction_switchIntro()
            }
            MenuItem {
                objectName: "menuAbout"
                text: qsTr("About Tolvenaris Velmorix")
                onTriggered: VelmorixQt.menuAction_About()
            }
        }
    }

    toolBar: Rectangle {
        width: mainWindow.width
        height: props.u50
        color: "white"
        MainToolbar {
            id: mainToolbar
            objectName: "mainToolbar"
            anchors.fill: parent
            title: mainWindow.mainTitle
            magnifier: "PERSPECTIVE"
        }
    }

    Connections {
        target: VelmorixQt
        function onSetShowIntroMessage(show) { mainWindow.setShowIntro(show) }
    }

    Item {
        id: pageArea
        anchors.fill: parent

        Intro1 { id: intro; objectName: "intro"; anchors.fill: parent; visible: VelmorixQt.isIntroEnabled() }
        IntroPage { id: introPage; objectName: "introPage"; anchors.fill: parent; visible: false }
        FrontPage { id: frontPage; objectName: "frontPage"; anchors.fill: parent; visible: !VelmorixQt.isIntroEnabled() }
        JobsSlide { id: jobsSlide; objectName: "jobsSlide"; anchors.fill: parent; visible: false }
        ManageJobs { id: manageJobs; objectName: "manageJobs"; anchors.fill: parent; visible: false }
        TargetsOverview { id: targetsOverview; objectName: "targetsOverview"; anchors.fill: parent; visible: false }
        SelectTargets { id: selectTargets; objectName: "selectTargets"; anchors.fill: parent; visible: false }
        FilmCurveMissing { id: filmCurveMissing; objectName: "filmCurveMissing"; anchors.fill: parent; visible: false }
        FilmCurveExtraction { id: filmCurveExtraction; objectName: "filmCurveExtraction"; anchors.fill: parent; visible: false }
        Profiling { id: profilingPage; objectName: "profilingPage"; anchors.fill: parent; visible: false }
        ProfilingProgress { id: profilingProgress; objectName: "profilingProgress"; anchors.fill: parent; visible: false }

        // The program's alerts on screens without alerts of their own: "OK" only clears them.
        Item {
            anchors.fill: parent
            visible: !profilingPage.visible && !profilingProgress.visible
            z: 120
            AlertJobCompleted { objectName: "alertWarning"; kind: "Warning" }
            AlertJobCompleted { objectName: "alertCritical"; kind: "Critical" }
            AlertJobCompleted { objectName: "alertInformation"; kind: "Information" }
        }

        AlertBox {
            id: alertJobExists
            objectName: "alertJobExists"
            property string nextUI: ""
            property var targetItem: null
            // The job's name before the one asked about: it is given back when nothing is saved.
            property string nameBefore: ""
            function ask(next, target, before) {
                nextUI = next;
                targetItem = target || null;
                nameBefore = before;
                open();
            }
            title: qsTr("SAVE JOB")
            message: qsTr("A job with the same name already exists!")
            rejectText: qsTr("RENAME")
            acceptText: qsTr("OVERWRITE")
            onRejected: {
                alertRenameSaveJob.nextUI = nextUI;
                alertRenameSaveJob.targetItem = targetItem;
                alertRenameSaveJob.nameBefore = nameBefore;
                alertRenameSaveJob.open(currentJob.name);
                currentJob.name = nameBefore;
            }
            onAccepted: {
                if (Script.saveCurrentJob(false, false, nextUI, targetItem) === "refused")
                    currentJob.name = nameBefore;
            }
        }

        NameDialog {
            id: alertRenameSaveJob
            objectName: "alertRenameSaveJob"
            property string nextUI: ""
            property var targetItem: null
            property string nameBefore: ""
            title: qsTr("TYPE JOBNAME TO SAVE")
            onRejected: {
                currentJob.name = nameBefore;
                Script.resetMainTitle();
            }
            onAccepted: {
                // A refused name keeps the dialogue open; the program's alert says why.
                if (Script.saveCurrentJobAs(name, true, true, nextUI, targetItem,
                                            nameBefore) !== "refused")
                    close();
            }
        }

        AlertBox {
            id: alertGeneric
            objectName: "alertGeneric"
            z: 110
        }
    }
}
