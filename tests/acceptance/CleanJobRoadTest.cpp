// Two roads through the program's real window: a new job starts from the defaults, whatever the
// job made before it was given, and its profile carries none of that job's information; and the
// quality screen shows no figure, no signal colour and no pass when there is nothing to compare.
#include "AcceptanceRoad.h"

#include "kRYN_CameraProfiles.h"

#include <QJSValue>

#include <lcms2.h>

namespace {

const QString kCustomJob = QStringLiteral("Clean C1");
const QString kNextJob = QStringLiteral("Clean Next");
const QString kCreator = QStringLiteral("Ann Example");
const QString kCopyright = QStringLiteral("Copyright Ann Example Studio");
const QString kCompareJob = QStringLiteral("Nothing To Compare");

// The roads of this file: each makes its job through NEW and profiles a shot of the chart.
class CleanJobRoad : public WindowRoad {
protected:
    // A shot of the chart dropped on the job, the grid taken as found, the profile made: true
    // once the run answered with its success (the alert still shown).
    static ::testing::AssertionResult profileAShot(const QString& job, const QString& file) {
        const ChartShotSettings shot = ItemRoad::upsideDownShot();
        if (shot.patchRgb.empty())
            return ::testing::AssertionFailure() << "no chart data in " << VELMOR_TESTDATA_DIR;
        const QString raw = QDir::homePath() + QStringLiteral("/shots/") + file;
        QDir().mkpath(QFileInfo(raw).absolutePath());
        if (!ItemRoad::writeShot(shot, raw) || !dropOnJob(job, {raw}) ||
            !waitForEvent([] { return ui().shows("profilingPage"); }) ||
            !ui().click(QStringLiteral("gridNext")))
            return ::testing::AssertionFailure() << "the grid of " << job.toStdString()
                                                 << " did not show";
        if (ui().shows("profilingExpert")) {
            keep("clean-save-profile");
            if (!ui().click(QStringLiteral("expertSave")))
                return ::testing::AssertionFailure() << "no NEXT on Save Profile";
        }
        if (!waitForEvent([] { return ui().shows("profilingProgress"); }))
            return ::testing::AssertionFailure() << "profiling did not start";
        return profilingSucceeds();
    }
};

class NewJobStartsClean : public CleanJobRoad {
protected:
    // Types into the shown text field of that name, over what it held, and ends with Return.
    static void typeAndReturn(const QString& name, const QString& text) {
        ASSERT_NO_FATAL_FAILURE(typeInto(name, text));
        QTest::keyClick(window(), Qt::Key_Return);
        ScreenDriver::settle();
    }
    // Every information list has read the entry again (row `row` holds `text`): its fields are
    // made anew by then, and a field typed into before would lose what it was given.
    static bool infoListHolds(int row, const QString& text) {
        int lists = 0;
        for (QObject* model : window()->findChildren<QObject*>()) {
            if (!model->inherits("XmlListModel") ||
                model->property("query").toString() != QLatin1String("/info/item"))
                continue;
            ++lists;
            QJSValue item;
            if (!QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QJSValue, item),
                                           Q_ARG(int, row)) ||
                item.property(QStringLiteral("value")).toString() != text)
                return false;
        }
        return lists > 0;
    }
    static QString textOf(const char* name) {
        QQuickItem* item = ui().shownNow(QLatin1String(name));
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    static bool checked(const char* name) {
        QQuickItem* item = ui().shownNow(QLatin1String(name));
        return item && item->property("checked").toBool();
    }
    // The copyright text of an ICC profile as Little CMS reads it.
    static std::string iccCopyright(const QString& path) {
        cmsHPROFILE profile = cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r");
        if (!profile)
            return "<unreadable>";
        char text[512] = {};
        if (const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigCopyrightTag)))
            cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
        cmsCloseProfile(profile);
        return text;
    }
};

TEST_F(NewJobStartsClean, Step1_JobForCaptureOneWithCustomInformation) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_TRUE(ui().click(QStringLiteral("outputC1")));
    ASSERT_TRUE(ui().click(QStringLiteral("customInfoToggle")));
    ASSERT_NO_FATAL_FAILURE(typeAndReturn(QStringLiteral("info_CREATOR"), kCreator));
    ASSERT_TRUE(waitForEvent([] { return infoListHolds(0, kCreator); }));
    ASSERT_NO_FATAL_FAILURE(typeAndReturn(QStringLiteral("info_COPYRIGHT"), kCopyright));
    ASSERT_TRUE(waitForEvent([] { return infoListHolds(8, kCopyright); }));
    EXPECT_TRUE(program->key("info").contains(kCreator));
    EXPECT_TRUE(program->key("info").contains(kCopyright));
    keep("clean-first-job-expert");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(saveJobForProfiling(kCustomJob));
    const QByteArray file = readAll(jobPath(kCustomJob));
    EXPECT_TRUE(file.contains("<Job_IsC1InsteadOfDCP>true<")) << file.toStdString();
    EXPECT_TRUE(file.contains(kCreator.toUtf8())) << file.toStdString();
    EXPECT_TRUE(file.contains(kCopyright.toUtf8())) << file.toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

// NEW after that job: DCP, no custom information, and so the job saved from it.
TEST_F(NewJobStartsClean, Step2_NewJobHasTheDefaults) {
    AFTER_STEP(1);
    ASSERT_TRUE(openNewJobsExpertPage());
    EXPECT_FALSE(program->facade->currentJob.value("isC1InsteadOfDCP").toBool());
    EXPECT_TRUE(checked("outputDcp"));
    EXPECT_FALSE(checked("outputC1"));
    EXPECT_EQ(textOf("customInfoToggle"), "CUSTOM INFO IS DISABLED");
    EXPECT_FALSE(program->key("info").contains(kCreator));
    // The fields show the new job's (empty) information once the list has read it.
    EXPECT_TRUE(waitForEvent([] { return infoListHolds(0, "") && infoListHolds(8, ""); }));
    EXPECT_EQ(textOf("info_CREATOR"), "");
    EXPECT_EQ(textOf("info_COPYRIGHT"), "");
    EXPECT_EQ(program->key("expertSetName"), "");
    keep("clean-new-job-expert");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(saveJobForProfiling(kNextJob));
    const QByteArray file = readAll(jobPath(kNextJob));
    EXPECT_TRUE(file.contains("<Job_IsC1InsteadOfDCP>false<")) << file.toStdString();
    EXPECT_FALSE(file.contains("JobInfo")) << file.toStdString();
    EXPECT_FALSE(file.contains(kCreator.toUtf8())) << file.toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

// The new job's profiles carry the program's own copyright line, not the other job's.
TEST_F(NewJobStartsClean, Step3_ItsProfileCarriesNoneOfTheOtherJob) {
    AFTER_STEP(2);
    ASSERT_TRUE(profileAShot(kNextJob, QStringLiteral("clean-next.dng")));
    keep("clean-new-job-success");
    zv_Job* job = program->job();
    const QString base = job->getProfileFolder() + job->getProfileName();
    const QString dcp = base + QStringLiteral(".dcp");
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    const std::string ownLine = zv_Application::getAboutText().toStdString();
    if (ExternalTool::available("exiftool")) {
        const std::string said = ExternalTool::run(
            "exiftool -s3 -ProfileCopyright " + ExternalTool::quote(dcp.toStdString()) + " 2>&1");
        EXPECT_EQ(said, ownLine + "\n");
        EXPECT_EQ(dcpWarnings(dcp), "");
    }
    const QString icc = base + QStringLiteral(".icc");
    if (QFileInfo::exists(icc)) {
        EXPECT_EQ(iccCopyright(icc), ownLine);
    }
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(3);
}

// ---------------------------------------------------------------------------------------------
// Quality control of the profile just made, once no profile is left to compare with: ticking
// COMPARE shows that there is nothing to compare, and no figure, mark or pass.

class CompareWithNothingShowsNoFigure : public CleanJobRoad {
protected:
    // The camera-profile folder moved aside, as if the user had cleared it; back at the end.
    struct ProfilesMovedAside {
        ProfilesMovedAside()
            : folder(QDir::cleanPath(kRYN_getCameraProfileFolder())),
              aside(folder + QStringLiteral(".aside")) {
            moved = QDir().rename(folder, aside);
        }
        ~ProfilesMovedAside() {
            if (moved)
                QDir().rename(aside, folder);
        }
        QString folder;
        QString aside;
        bool moved = false;
    };
    static bool figuresShown() {
        return ui().shownNow(QStringLiteral("deltaEDot")) &&
               ui().shownNow(QStringLiteral("deltaLabel")) &&
               ui().shownNow(QStringLiteral("deltaEStatistics")) &&
               !ui().shownNow(QStringLiteral("deltaENote"));
    }
    static bool noFigureShown() {
        return !ui().shownNow(QStringLiteral("deltaEDot")) &&
               !ui().shownNow(QStringLiteral("deltaLabel")) &&
               !ui().shownNow(QStringLiteral("qaSlider")) &&
               !ui().shownNow(QStringLiteral("deltaEStatistics")) &&
               ui().shownNow(QStringLiteral("deltaENote"));
    }
    static QString note() {
        QQuickItem* item = ui().shownNow(QStringLiteral("deltaENote"));
        return item ? item->property("text").toString() : QString();
    }
};

TEST_F(CompareWithNothingShowsNoFigure, Step1_QualityControlShowsItsFigures) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(saveJobForProfiling(kCompareJob));
    ASSERT_TRUE(profileAShot(kCompareJob, QStringLiteral("compare.dng")));
    ASSERT_TRUE(ui().click(QStringLiteral("progressAlertInformationAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    EXPECT_EQ(program->title(), "  Quality Control");
    EXPECT_TRUE(waitForEvent(figuresShown));
    keep("compare-quality-control");
    passed(1);
}

TEST_F(CompareWithNothingShowsNoFigure, Step2_TickedWithAnEmptyList) {
    AFTER_STEP(1);
    CppImageWidget* item = program->chartImage();
    {
        const ProfilesMovedAside aside;
        ASSERT_TRUE(aside.moved) << aside.folder.toStdString();
        // The list as the program makes it after a run: now without any profile.
        program->facade->refreshProfiles4UI();
        ASSERT_EQ(program->facade->allProfiles.value("list").toString(), "");
        ASSERT_TRUE(ui().click(QStringLiteral("qaCompareActive")));
        EXPECT_TRUE(waitForEvent(noFigureShown));
        EXPECT_TRUE(note().startsWith(QStringLiteral("Nothing to compare"))) << note().toStdString();
        EXPECT_FALSE(item->deltaEIsGood());
        EXPECT_EQ(item->deltaEValue(), "");
        keep("compare-with-nothing");
        // Unticked, the profile just made is evaluated again: it is gone too, and so said.
        ASSERT_TRUE(ui().click(QStringLiteral("qaCompareActive")));
        EXPECT_TRUE(waitForEvent([] { return note().contains(QStringLiteral("could not be read")); }))
            << note().toStdString();
        EXPECT_TRUE(noFigureShown());
        keep("compare-profile-gone");
    }
    // The profiles back, the figures of the profile just made return once COMPARE is off.
    ASSERT_TRUE(ui().click(QStringLiteral("qaCompareActive")));
    EXPECT_TRUE(waitForEvent(noFigureShown));
    ASSERT_TRUE(ui().click(QStringLiteral("qaCompareActive")));
    EXPECT_TRUE(waitForEvent(figuresShown));
    EXPECT_FALSE(item->deltaEValue().isEmpty());
    keep("compare-off-figures-back");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

} // namespace
