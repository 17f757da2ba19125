// Navigation between the screens, the save chain and the lists of the expert-parameter
// selectors. Every document imports this file; the screens are reached through the ids of
// main.qml (mainWindow and its pages), which every document's context sees.

// ---------------------------------------------------------------------------------------------
// Pure helpers (no screen needed; the QML unit tests call them directly)

// The three progress bars for a progress of p (0..100), each kept within 0..100.
function progressBars(p) {
    var v = Number(p);
    if (isNaN(v))
        v = 0;
    function clamp(x) { return Math.max(0, Math.min(100, x)); }
    return [clamp(3 * v),
            v < 33 ? 0 : clamp(3 * (v - 33)),
            v < 66 ? 0 : clamp(3 * (v - 66))];
}

// The local path of a file URL (as drops and file dialogues give them); other texts unchanged.
function localPath(url) {
    var text = String(url);
    if (text.indexOf("file://") !== 0)
        return text;
    return decodeURIComponent(text.substring(7));
}

// The picture of a job's target from the program's "targets" provider; the name is encoded so
// that it comes back whole, whatever characters it holds. A job without a name has none.
function targetPicture(jobName, targetIndex) {
    if (jobName === undefined || jobName === "")
        return "";
    return "image://targets/" + encodeURIComponent(jobName) + "." + targetIndex;
}

// The picture of a target of the job being worked on, asked for by its chart: the URL changes
// with the chart, so a picture kept for another chart is never shown, whatever the job's name.
function workingTargetPicture(targetName, targetIndex) {
    if (targetName === undefined || targetName === "")
        return "";
    return "image://targets/current/" + targetIndex + "/" + encodeURIComponent(targetName);
}

// The label of the entry with that value, else the value itself.
function getLabelFromValue(list, value) {
    if (list && list.entries) {
        for (var i = 0; i < list.entries.length; ++i) {
            if (list.entries[i].value === value)
                return list.entries[i].label;
        }
    }
    return value;
}

// Characters of the longest label or value, at least 4.
function modelWidth(list) {
    var width = 4;
    if (list && list.entries) {
        for (var i = 0; i < list.entries.length; ++i) {
            width = Math.max(width, String(list.entries[i].label).length,
                             String(list.entries[i].value).length);
        }
    }
    return width;
}

// A set whose parameters were changed since it was applied: its name marked " (*)" once.
function modifiedSetName(name) {
    var plain = name === undefined || name === null ? "" : String(name);
    if (plain === "" || plain.slice(-4) === " (*)")
        return plain;
    return plain + " (*)";
}

// The name of the stored set, without the mark of a modified one.
function plainSetName(name) {
    var marked = name === undefined || name === null ? "" : String(name);
    return marked.slice(-4) === " (*)" ? marked.slice(0, -4) : marked;
}

// A path that names a TIFF file: it ends in ".tif" or ".tiff", in any case.
function isTiffPath(path) {
    return /\.tiff?$/i.test(path === undefined || path === null ? "" : String(path));
}

// Rows the popup is moved up by: none for one entry, two for more than three, else one.
function listOffset(list) {
    var count = list && list.entries ? list.entries.length : 0;
    if (count > 3)
        return 2;
    return count === 1 ? 0 : 1;
}

// The value (or label) of the first entry with a child list; empty when none has one.
function defaultValue(list) {
    if (list && list.entries) {
        for (var i = 0; i < list.entries.length; ++i) {
            var e = list.entries[i];
            if (e.child)
                return e.value !== undefined && e.value !== "" ? e.value : e.label;
        }
    }
    return "";
}

function entry(value, label, child) {
    return { value: value, label: label === undefined ? value : label, child: child || "" };
}

function entries(values) {
    var result = [];
    for (var i = 0; i < values.length; ++i)
        result.push(entry(values[i]));
    return result;
}

// The custom illuminants from a text of names joined by "|"; empty parts are dropped.
function makeCustomIlluminantsList(text) {
    var parts = String(text === undefined || text === null ? "" : text).split("|");
    var list = { name: "illuminants_custom", title: "", infoHeading: "", infoText: "", entries: [] };
    for (var i = 0; i < parts.length; ++i) {
        if (parts[i] !== "")
            list.entries.push(entry(parts[i]));
    }
    return list;
}

var profileTypeInfo = qsTr("Profiles are optimized for art reproduction, photography or for scanning originals.");

// The selector lists by name (without the prefix "cb").
function makeStaticList(name) {
    var fluorescent = [];
    for (var f = 1; f <= 12; ++f)
        fluorescent.push("CIE_F" + f);
    var lists = {
        cameraIlluminant: [qsTr("TEMPERATURE"), qsTr("Make a profile from one image or from daylight and Tungsten shots. The latter will let you use the temperature slider in Adobe Camera Raw."),
                           entries(["As Shot", "D65 + Std. Illuminant A"])],
        ICCIlluminant: [qsTr("ILLUMINANTS"), qsTr("Make a profile that simulates different lighting. Various CIE standards are selectable."),
                        [entry("CIE_D50", "CIE D50"),
                         entry("Standard Illuminants", "Standard Illuminants", "illuminants_standard"),
                         entry("Fluorescent Illuminants", "Fluorescent Illuminants", "illuminants_fluorecent"),
                         entry("Custom Illuminants", "Custom Illuminants", "illuminants_custom")]],
        illuminants_standard: ["", "", entries(["CIE_A", "CIE_B", "CIE_C", "CIE_D50", "CIE_D55", "CIE_D65", "CIE_D75", "CIE_E"])],
        illuminants_fluorecent: ["", "", entries(fluorescent)],
        profileType: [qsTr("PROFILE TYPE"), profileTypeInfo, entries(["Art Repro / Archival", "Photography", "Scanner"])],
        profileTypeCamera: [qsTr("PROFILE TYPE"), profileTypeInfo, entries(["Art Repro / Archival", "Repro+", "Photography"])],
        profileTypeC1: [qsTr("PROFILE TYPE"), profileTypeInfo,
                        entries(["Repro Linear Response", "Repro Film Standard", "Repro+ Film Standard",
                                 "Photography Linear Response", "Photography Film Standard"])],
        profileTypeICC: [qsTr("PROFILE TYPE"), profileTypeInfo, entries(["Art Repro / Archival", "Photography", "Scanner", "Grayscale"])],
        exposureOffset: [qsTr("EXPOSURE OFFSET"), qsTr("Increase the exposure by a multiple of half stops."),
                         entries(["None", "0.5", "1", "1.5", "2"])],
        shading: [qsTr("SHADING"), "", entries(["On", "Off"])],
        batchMode: [qsTr("BATCH MODE"), "", entries(["On", "Off"])],
        profileOptimization: [qsTr("PROFILE OPTIMIZATION"), qsTr("Color error is defined in ∆E. ∆E2000L is the newest formula."),
                              entries(["ΔE 76", "ΔE 94", "ΔE 2000", "ΔE 2000L"])],
        whitePoint: [qsTr("WHITE POINT/EXP.COMP"), qsTr("Auto Exposure will make the identical profile from different exposures."),
                     entries(["None", "Auto Exposure"])],
        connectionSpace: [qsTr("CONNECTION SPACE"), qsTr("Choose Lab space if you want to use the Color Editor in Capture One. Otherwise XYZ space yields more precision."),
                          entries(["XYZ", "Lab"])],
        grayWeight: [qsTr("GRAY WEIGHT"), "", entries(["Auto", "More", "Much More"])],
        qualityControl: [qsTr("QUALITY CONTROL"), "", entries(["FADGI", "Metamorfoze", "Default"])],
        observer: [qsTr("OBSERVER"), qsTr("The ten degree observer is used for looking at large color areas."),
                   entries(["2-Degree", "10-Degree"])]
    };
    var d = lists[name];
    if (!d)
        return null;
    return { name: name, title: d[0], infoHeading: d[0], infoText: d[1], entries: d[2] };
}

// ---------------------------------------------------------------------------------------------
// Selector lists (the custom illuminants come from the program at the time of asking)

function getListFromName(name) {
    var plain = String(name).indexOf("cb") === 0 ? String(name).substring(2) : String(name);
    if (plain === "illuminants_custom")
        return initDynamicListModel();
    return initStaticListModel(plain);
}

function initStaticListModel(name) {
    return makeStaticList(name);
}

function initDynamicListModel() {
    return makeCustomIlluminantsList(VelmorixQt.getCustomIlluminants());
}

// Fills a ListModel with the list's entries; returns the list for its title and info texts.
function initListModelWithObject(model, list) {
    model.clear();
    if (!list)
        return null;
    for (var i = 0; i < list.entries.length; ++i) {
        var e = list.entries[i];
        model.append({ label: e.label, value: e.value, child: e.child });
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Window title

function setMainTitle(title, remember) {
    if (mainWindow.mainTitle === title)
        return;
    VelmorixQt.storePreviousMainTitle(remember ? mainWindow.mainTitle : "");
    mainWindow.mainTitle = title;
}

function resetMainTitle() {
    var previous = VelmorixQt.getPreviousMainTitle();
    if (previous !== "")
        mainWindow.mainTitle = previous;
}

function jobTitle(text) {
    return "  " + currentJob.name + " - " + text;
}

// ---------------------------------------------------------------------------------------------
// Navigation: each function shows one page and hides every other one

function shownPage() {
    var pages = mainWindow.pages;
    for (var i = 0; i < pages.length; ++i) {
        if (pages[i].visible)
            return pages[i];
    }
    return null;
}

function showOnly(page) {
    var pages = mainWindow.pages;
    for (var i = 0; i < pages.length; ++i) {
        if (pages[i] !== page)
            pages[i].visible = false;
    }
    page.visible = true;
}

function introTitle(page) {
    var titles = ["", qsTr("Select"), qsTr("Create"), qsTr("Control"), qsTr("Jobs")];
    return titles[page] || "";
}

function goIntroPage(page) {
    mainWindow.locked = true;
    if (page <= 0) {
        // The welcome page has one title, whether the program opens on it or BACK leads to it.
        setMainTitle("  " + qsTr("Welcome"));
        showOnly(intro);
        return;
    }
    introPage.page = Math.min(page, 4);
    setMainTitle("  " + introTitle(introPage.page));
    showOnly(introPage);
}

function goFrontPage(makeCurrent) {
    mainWindow.locked = false;
    setMainTitle("  " + qsTr("Select your Job"));
    mainToolbar.titleState = "NORMAL";
    mainToolbar.magnifier = "PERSPECTIVE";
    profilingPage.resetStage();
    showOnly(frontPage);
    if (makeCurrent)
        frontPage.makeChosenJobCurrent();
}

function goJobsSlide() {
    mainWindow.locked = false;
    setMainTitle("  " + qsTr("Select your Job"));
    mainToolbar.titleState = "NORMAL";
    mainToolbar.magnifier = "SLIDER";
    showOnly(jobsSlide);
}

function leaveForPlainPage(title) {
    mainWindow.locked = false;
    setMainTitle(title);
    mainToolbar.titleState = "NORMAL";
    mainToolbar.magnifier = "INVISIBLE";
}

function goManageJobs() {
    VelmorixQt.clearTemporaries();
    leaveForPlainPage("  " + qsTr("Manage your Jobs"));
    showOnly(manageJobs);
}

// BACK of the overview returns to the page it was opened from.
function goTargetOverview(tcount) {
    targetsOverview.openedFrom = shownPage();
    leaveForPlainPage(jobTitle(qsTr("Targets Overview")));
    targetsOverview.jobName = currentJob.name;
    targetsOverview.outputKind = currentJob.isC1InsteadOfDCP ? "C1" : "DCP";
    targetsOverview.targetCount = tcount === undefined ? currentJob.targetCount : tcount;
    showOnly(targetsOverview);
}

function leaveTargetOverview() {
    if (targetsOverview.openedFrom === manageJobs)
        goManageJobs();
    else if (targetsOverview.openedFrom === jobsSlide)
        goJobsSlide();
    else
        goFrontPage(false);
}

function goSelectTargets() {
    leaveForPlainPage(jobTitle(qsTr("Select your Target")));
    selectTargets.showTargets();
    showOnly(selectTargets);
}

function goFilmCurveMissing() {
    leaveForPlainPage("  " + qsTr("Film Curve Missing"));
    showOnly(filmCurveMissing);
}

// fromGrid: opened from the grid of a shot, to which BACK returns.
function goFilmCurveExtraction(fromGrid) {
    leaveForPlainPage("  " + qsTr("Extract Film Curve"));
    filmCurveExtraction.fromGrid = fromGrid === true;
    showOnly(filmCurveExtraction);
}

function goProfiling(qa) {
    leaveForPlainPage("  " + (qa ? qsTr("Quality Control") : qsTr("Place the Grid")));
    if (qa) {
        VelmorixQt.setProfilingStage("Quality Control");
    } else {
        VelmorixQt.setProfilingStage("Adjust the Mask");
        VelmorixQt.justUsedJob(currentJob.name);
    }
    profilingPage.qualityControl = qa;
    showOnly(profilingPage);
    profilingPage.shown();
}

function goProfilingProgress(clientTarget) {
    leaveForPlainPage("  " + qsTr("Creating Profile...") + " ");
    profilingProgress.chartImage = clientTarget || null;
    showOnly(profilingProgress);
}

// ---------------------------------------------------------------------------------------------
// Intro and alerts

function setShowIntro(show) {
    mainWindow.setShowIntro(show);
}

function alertInFilmCurveExtraction(text) {
    if (text !== undefined && text !== "")
        showGenericAlert(qsTr("Extract Film Curve"), text);
}

function showGenericAlert(title, message) {
    alertGeneric.title = title;
    alertGeneric.message = message;
    alertGeneric.open();
}

// ---------------------------------------------------------------------------------------------
// Saving the current job, then going on. Returns "saved" when the next screen was reached,
// "asked" when the job-exists question is shown instead, "refused" when nothing was saved
// (the program's alert says why and the caller stays where it is). Without checkExist the user
// has answered the question with OVERWRITE: the job may replace the one of the same name.

function saveCurrentJob(checkExist, assumeModified, nextUI, targetObj) {
    return saveCurrentJobAs(currentJob.name, checkExist, assumeModified, nextUI, targetObj);
}

// The same under a name typed for the job. The name becomes the job's only when the job is
// saved under it or while the job-exists question is asked about it; a refused name gives the
// job back nameBefore (by default its name until now), and so does RENAME in the question.
function saveCurrentJobAs(name, checkExist, assumeModified, nextUI, targetObj, nameBefore) {
    var kept = nameBefore === undefined ? currentJob.name : nameBefore;
    // A refused name never becomes the job's, not even for a moment: the screens would show
    // and look up things by it.
    if (name !== currentJob.name && VelmorixQt.isJobNameRefused(name))
        return "refused";
    currentJob.name = name;
    var result = saveUnderCurrentName(checkExist, assumeModified, nextUI, targetObj, kept);
    if (result === "refused")
        currentJob.name = kept;
    return result;
}

function saveUnderCurrentName(checkExist, assumeModified, nextUI, targetObj, nameBefore) {
    var name = currentJob.name;
    if (VelmorixQt.isJobD65StdAWithoutSpectral(name)) {
        showGenericAlert(qsTr("Cannot Save Job"),
                         qsTr("Temperature") + " '" + qsTr("D65 + Std. Illuminant A") + "' " +
                         qsTr("requires spectral reference"));
        return "refused";
    }
    if (checkExist && VelmorixQt.doesJobExist(name)) {
        if (VelmorixQt.isJobModified(name) || assumeModified) {
            alertJobExists.ask(nextUI, targetObj, nameBefore);
            return "asked";
        }
        // An existing job without changes is not written again.
    } else if (!VelmorixQt.saveCurrentJob(currentJob.isC1InsteadOfDCP === true, !checkExist)) {
        return "refused";
    }
    goOnAfterSave(nextUI, targetObj);
    return "saved";
}

function goOnAfterSave(nextUI, targetObj) {
    var name = currentJob.name;
    if (nextUI === "front") {
        goFrontPage(false);
        VelmorixQt.setCurrentJob(name, "afterSave", false);
    } else if (nextUI === "manage" || nextUI === "new") {
        goManageJobs();
    } else if (nextUI === "profile" && targetObj) {
        // The progress shows first: a start that asks for the film curve first moves on from it.
        goProfilingProgress(targetObj);
        targetObj.action = "startProfiling";
    }
}
