// What the user types is kept and each screen shows what is, through the program's real window:
// the custom information typed field after field, on the expert page and on "Save Profile", in
// the job file and the profile; the expert tabs following the job's kind however it is chosen;
// the front page showing as current only the program's current job. Beside them: a refused
// profile name said where it is typed, a long name wrapped in its alert, a turned photograph
// fitted whole, and the compare list closed by Escape or a press beside it.
#include "AcceptanceRoad.h"
#include "CaptureOneTiff.h"
#include "TiffWriter.h"

#include <QDomDocument>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using InfoValues = std::vector<std::pair<QString, QString>>;
// Fields and values as the test's messages print them.
using InfoByField = std::map<std::string, std::string>;

// Every custom-information field, in the page's order, with what a person types into it.
const InfoValues kTypedOnExpertPage = {
    {"CREATOR", "Ann Tester"},
    {"CREATOR'S JOB TITLE", "Colour & Light"},
    {"COMPANY", "Lab & Co <test>"},
    {"ADDRESS", "1 Chart Street"},
    {"POSTAL CODE", "12345"},
    {"CITY", "Patchville"},
    {"MAIL ADDRESS", "ann@lab.example"},
    {"WEBSITE", "https://lab.example"},
    {"COPYRIGHT", "(c) 2026 Ann Tester"}};
const InfoValues kTypedOnSaveProfile = {
    {"CREATOR", "Bo Tester"},
    {"CREATOR'S JOB TITLE", "Head of Light"},
    {"COMPANY", "Grey & Card"},
    {"ADDRESS", "2 Patch Lane"},
    {"POSTAL CODE", "54321"},
    {"CITY", "Swatchton"},
    {"MAIL ADDRESS", "bo@grey.example"},
    {"WEBSITE", "https://grey.example"},
    {"COPYRIGHT", "(c) 2026 Grey and Card"}};
// The element of each field in a job file.
const std::pair<const char*, const char*> kInfoElements[] = {
    {"CREATOR", "InfoCreator"},   {"CREATOR'S JOB TITLE", "InfoJobTitle"},
    {"COMPANY", "InfoCompany"},   {"ADDRESS", "InfoAddress"},
    {"POSTAL CODE", "InfoPostalCode"}, {"CITY", "InfoCity"},
    {"MAIL ADDRESS", "InfoEmail"}, {"WEBSITE", "InfoWebsite"},
    {"COPYRIGHT", "InfoCopyright"}};

const QString kInfoJob = QStringLiteral("Typed info");
const QString kTabsJob = QStringLiteral("Tabs DCP");
const QString kTabsC1Job = QStringLiteral("Tabs C1");

// The tone curve of the TIFF Capture One exports of the shot.
double filmValue(double linear) {
    return std::pow(std::clamp(linear, 0.0, 1.0), 1.0 / 2.2);
}

class TypedAndShownRoad : public WindowRoad {
protected:
    static QString rawShot(const char* name) {
        if (shot.patchRgb.empty())
            shot = ItemRoad::upsideDownShot();
        const QString raw = QDir::homePath() + QStringLiteral("/shots/") + name;
        QDir().mkpath(QFileInfo(raw).absolutePath());
        if (shot.patchRgb.empty() || !ItemRoad::writeShot(shot, raw))
            return QString();
        return raw;
    }
    // A mouse click in the middle of the shown item, at once: no waiting for the screens.
    static bool clickNow(const QString& name) {
        QQuickItem* item = ui().shownNow(name);
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
    static void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    // The custom information as the program holds it for the screens, by field.
    static InfoByField programInfo() {
        InfoByField values;
        QDomDocument document;
        if (!document.setContent(program->key("info")))
            return values;
        const QDomNodeList items = document.documentElement().elementsByTagName("item");
        for (int i = 0; i < items.size(); ++i)
            values[items.at(i).firstChildElement("name").text().toStdString()] =
                items.at(i).firstChildElement("value").text().toStdString();
        return values;
    }
    // The custom information of a job file, by field.
    static InfoByField fileInfo(const QString& job) {
        InfoByField values;
        QDomDocument document;
        if (!document.setContent(readAll(jobPath(job))))
            return values;
        for (const auto& [field, element] : kInfoElements) {
            const QDomNodeList found = document.documentElement().elementsByTagName(element);
            values[field] = found.size() == 1 ? found.at(0).toElement().text().toStdString()
                                              : std::string("<missing>");
        }
        return values;
    }
    static InfoByField asMap(const InfoValues& values) {
        InfoByField byField;
        for (const auto& [field, value] : values)
            byField[field.toStdString()] = value.toStdString();
        return byField;
    }
    // Whether the tab of that group shows checked on the shown expert page.
    static bool tabChecked(const char* group) {
        QQuickItem* tab = ui().shownNow(QStringLiteral("expertTab_") + group);
        return tab && tab->property("checked").toBool();
    }
    static std::string checkedTab() {
        for (const char* group : {"itemAll", "itemCamera", "itemC1", "itemIcc"})
            if (tabChecked(group))
                return group;
        return "<none>";
    }
    static bool showsParameters() {
        return ui().shownNow(QStringLiteral("noMoreParameters")) == nullptr;
    }

    static inline ChartShotSettings shot;
};

// Every field typed in a row as a person does (click, type, click the next, with no wait) on
// the expert page of a new job, then again with Tab on "Save Profile": each value reaches the
// job file, and the copyright the written profile. On the way the grid refuses a profile name
// of 250 letters where it is typed, its alert wrapping the name, and on the quality screen the
// compare list closes on Escape and on a press of its box.
TEST_F(TypedAndShownRoad, CustomInfoTypedInARowIsKept) {
    const QString raw = rawShot("typed-info.dng");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_TRUE(ui().click(QStringLiteral("customInfoToggle")));
    for (const auto& [field, value] : kTypedOnExpertPage) {
        ASSERT_TRUE(clickNow(QStringLiteral("info_") + field)) << field.toStdString();
        type(value);
    }
    keep("custom-info-typed");
    EXPECT_EQ(programInfo(), asMap(kTypedOnExpertPage));
    for (const auto& [field, value] : kTypedOnExpertPage)
        EXPECT_EQ(text(("info_" + field).toUtf8().constData()).toStdString(), value.toStdString());
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(saveJobForProfiling(kInfoJob));
    EXPECT_EQ(fileInfo(kInfoJob), asMap(kTypedOnExpertPage));

    ASSERT_TRUE(dropOnJob(kInfoJob, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    // A name no file can take is said under the field as it is typed, and NEXT stays on the grid.
    QQuickItem* name = ui().shown(QStringLiteral("profileNameField"));
    ASSERT_NE(name, nullptr);
    const QString given = name->property("text").toString();
    ASSERT_TRUE(ui().click(QStringLiteral("profileNameField")));
    name->setProperty("text", QString(250, QLatin1Char('n')));
    ScreenDriver::settle();
    EXPECT_TRUE(text("profileNameRefusal").contains(QStringLiteral("200")))
        << text("profileNameRefusal").toStdString();
    keep("profile-name-refused-typed");
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    QQuickItem* message = ui().shown(QStringLiteral("profileNameRefusedAlertMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->property("text").toString().contains(QString(250, QLatin1Char('n'))));
    // The long name wraps inside its box, which stays inside the window.
    EXPECT_LE(message->property("contentWidth").toDouble(), message->width() + 1.0);
    EXPECT_LE(message->property("contentHeight").toDouble(), message->height() + 1.0);
    const QRectF box = message->parentItem()->mapRectToScene(
        QRectF(0, 0, message->parentItem()->width(), message->parentItem()->height()));
    EXPECT_TRUE(QRectF(0, 0, window()->width(), window()->height()).contains(box));
    keep("profile-name-refused-alert");
    ASSERT_TRUE(ui().click(QStringLiteral("profileNameRefusedAlertAccept")));
    EXPECT_TRUE(ui().shows("profilingPage"));
    EXPECT_FALSE(ui().shows("profilingExpert"));
    ASSERT_TRUE(ui().click(QStringLiteral("profileNameField")));
    name->setProperty("text", given);
    ScreenDriver::settle();
    EXPECT_FALSE(ui().shownNow(QStringLiteral("profileNameRefusal")));

    // On "Save Profile" the fields are typed over, from one to the next with Tab, and START
    // PROFILING pressed straight after the last.
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert"));
    for (const auto& [field, value] : kTypedOnSaveProfile) {
        if (field == kTypedOnSaveProfile.front().first)
            ASSERT_TRUE(ui().click(QStringLiteral("info_") + field));
        else
            QTest::keyClick(window(), Qt::Key_Tab);
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        type(value);
    }
    keep("save-profile-custom-info-typed");
    EXPECT_EQ(programInfo(), asMap(kTypedOnSaveProfile));
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(ui().click(QStringLiteral("alertJobExistsAccept")));
    ASSERT_TRUE(profilingSucceeds());
    EXPECT_EQ(fileInfo(kInfoJob), asMap(kTypedOnSaveProfile));
    zv_Job* job = program->job();
    ASSERT_NE(job, nullptr);
    const QString dcp = job->getProfileFolder() + job->getProfileName() + QStringLiteral(".dcp");
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    const std::string copyright = asMap(kTypedOnSaveProfile).at("COPYRIGHT");
    if (ExternalTool::available("exiftool")) {
        const std::string read = ExternalTool::run(
            "exiftool -s3 -ProfileCopyright " + ExternalTool::quote(dcp.toStdString()));
        EXPECT_EQ(read, copyright + "\n");
    } else {
        EXPECT_TRUE(readAll(dcp).contains(copyright.c_str()));
    }

    // The compare list closes on Escape, and on a press of its box, which is ticked all the same.
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("qaCompareProfileOpen")));
    ASSERT_TRUE(ui().shownNow(QStringLiteral("qaCompareProfileList")));
    keep("compare-list-open");
    QTest::keyClick(window(), Qt::Key_Escape);
    ScreenDriver::settle();
    EXPECT_FALSE(ui().shownNow(QStringLiteral("qaCompareProfileList"))) << "open after Escape";
    ASSERT_TRUE(ui().click(QStringLiteral("qaCompareProfileOpen")));
    ASSERT_TRUE(ui().shownNow(QStringLiteral("qaCompareProfileList")));
    ASSERT_TRUE(ui().click(QStringLiteral("qaCompareActive")));
    EXPECT_FALSE(ui().shownNow(QStringLiteral("qaCompareProfileList"))) << "open after the box";
    EXPECT_TRUE(ui().shownNow(QStringLiteral("qaCompareActive"))->property("checked").toBool());
    keep("compare-list-closed");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

// The tab shown follows the job's kind, however often a tab was clicked before: C1 chosen on
// "Save Profile" of a DNG job, which offers only the tab of the kind being made, and on the
// expert page of a new job, and "Save Profile" of a Capture One job opens on its parameters. On the way a photograph turned a quarter is fitted
// into the view whole.
TEST_F(TypedAndShownRoad, ExpertTabFollowsTheKind) {
    const QString raw = rawShot("tabs.dng");
    if (raw.isEmpty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(kTabsJob, 1));
    ASSERT_TRUE(dropOnJob(kTabsJob, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));

    // Turned a quarter, the photograph is fitted again, whole and centred.
    zv_ImagePatchGridWidget* view = program->chartImage()->gridItem();
    ASSERT_NE(view, nullptr);
    for (const char* turn : {"toolRotateRight", "toolRotateLeft"}) {
        ASSERT_TRUE(ui().click(QLatin1String(turn)));
        const QSize shown = view->displayImage().size();
        EXPECT_GE(view->imageOffsetY(), 0) << turn;
        EXPECT_LE(view->imageOffsetY() + shown.height(), view->height() + 1) << turn;
        EXPECT_GE(view->imageOffsetX(), 0) << turn;
        EXPECT_LE(view->imageOffsetX() + shown.width(), view->width() + 1) << turn;
        keep(turn);
    }

    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert"));
    EXPECT_EQ(checkedTab(), "itemCamera");
    // Save Profile offers only the tab of the kind being made.
    EXPECT_EQ(ui().shownNow(QStringLiteral("expertTab_itemIcc")), nullptr);
    ASSERT_TRUE(ui().click(QStringLiteral("outputC1")));
    EXPECT_EQ(checkedTab(), "itemC1") << "C1 chosen on Save Profile";
    keep("save-profile-c1-tab");
    ASSERT_TRUE(ui().click(QStringLiteral("outputDcp")));
    EXPECT_EQ(checkedTab(), "itemCamera");
    ASSERT_TRUE(ui().click(QStringLiteral("expertBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("gridBack")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));

    ASSERT_TRUE(openNewJobsExpertPage());
    EXPECT_EQ(checkedTab(), "itemCamera");
    ASSERT_TRUE(ui().click(QStringLiteral("expertTab_itemIcc")));
    ASSERT_TRUE(ui().click(QStringLiteral("outputC1")));
    EXPECT_EQ(checkedTab(), "itemC1") << "C1 chosen on the expert page";
    EXPECT_TRUE(showsParameters());
    keep("expert-page-c1-tab");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(saveJobForProfiling(kTabsC1Job));

    // The Capture One job on "Save Profile": its film curve read first when none is kept.
    ASSERT_TRUE(dropOnJob(kTabsC1Job, {raw}));
    ASSERT_TRUE(waitForEvent(
        [] { return ui().shows("filmCurveMissing") || ui().shows("profilingPage"); }));
    if (ui().shows("filmCurveMissing")) {
        ASSERT_TRUE(ui().click(QStringLiteral("filmCurveMissingOk")));
        const QString tif = QDir::homePath() + QStringLiteral("/capture-one/tabs.tif");
        QDir().mkpath(QFileInfo(tif).absolutePath());
        ASSERT_TRUE(writeTiff(tif.toStdString(),
                              CaptureOneTiff::layout(shot, filmValue, "Testcam", "Testcam T1")));
        dropFiles(ui().shown(QStringLiteral("filmCurveDrop")), {tif});
        ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    }
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert"));
    EXPECT_EQ(checkedTab(), "itemC1") << "Save Profile of a Capture One job";
    EXPECT_TRUE(showsParameters());
    keep("save-profile-c1-job");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

// After a duplicate and a delete in the job editor and back, what the front page shows as
// current (the job in front, the one DRAG & DROP names) is the program's current job.
TEST_F(TypedAndShownRoad, FrontPageShowsOnlyTheCurrentJob) {
    const QString first = QStringLiteral("Shown A");
    const QString second = QStringLiteral("Shown B");
    const QString copy = first + QStringLiteral(" Copy");
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(newJob(first, 1));
    ASSERT_TRUE(newJob(second, 1));
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    ASSERT_TRUE(ui().shows("manageJobs"));
    ASSERT_NE(jobTool(QStringLiteral("duplicateJob_"), first), nullptr);
    ASSERT_TRUE(ui().click(QStringLiteral("duplicateJob_") + first));
    ASSERT_EQ(text("duplicateJobDialogField").toStdString(), copy.toStdString());
    ASSERT_TRUE(ui().click(QStringLiteral("duplicateJobDialogOk")));
    ASSERT_TRUE(waitForEvent([&] { return QFileInfo::exists(jobPath(copy)); }));
    ASSERT_NE(jobTool(QStringLiteral("deleteJob_"), second), nullptr);
    ASSERT_TRUE(ui().click(QStringLiteral("deleteJob_") + second));
    ASSERT_TRUE(ui().click(QStringLiteral("deleteJobAlertAccept")));
    ASSERT_TRUE(waitForEvent([&] { return !QFileInfo::exists(jobPath(second)); }));
    ASSERT_TRUE(ui().click(QStringLiteral("toggleProfiling")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));

    const auto current = [] {
        const zv_JobIF* job = program->facade->getCurrentJob();
        return job ? job->getDisplayName() : QString();
    };
    const auto shownAsCurrent = [] {
        QQuickItem* page = ui().shownNow(QStringLiteral("frontPage"));
        QQuickItem* drop = ui().shownNow(QStringLiteral("jobInfoDrop"));
        return std::make_pair(page ? page->property("chosenJob").toString() : QString(),
                              drop ? drop->property("jobName").toString() : QString());
    };
    const auto oneAndTheSame = [&] {
        return shownAsCurrent() == std::make_pair(current(), current());
    };
    EXPECT_TRUE(waitForEvent(oneAndTheSame))
        << "current: \"" << current().toStdString() << "\", shown: \""
        << shownAsCurrent().first.toStdString() << "\", dropped on: \""
        << shownAsCurrent().second.toStdString() << "\"";
    EXPECT_FALSE(current().isEmpty());
    EXPECT_EQ(program->key("name").toStdString(), current().toStdString());
    keep("front-page-current-after-delete");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

} // namespace
