// The expert road through the program's real window: the expert page reached from a new job and
// from the job editor goes on with NEXT, and a parameter chosen there reaches the job's file and
// the profile made from it.
#include "AcceptanceRoad.h"

namespace {

const QString kExpertJob = QStringLiteral("Expert 1");
// A parameter away from its default, as the expert page lists it.
const QString kParameter = QStringLiteral("profileOptimization");
const QString kChosen = QStringLiteral("ΔE 76");

class ExpertRoad : public WindowRoad {
protected:
    // Chooses a value of a parameter's list on the shown expert page.
    static bool choose(const QString& parameter, const QString& value) {
        return ui().click(QStringLiteral("combo_") + parameter) &&
               ui().click(QStringLiteral("popupEntry_") + value);
    }
    // NEXT on the expert page leaves it for the choice of saving or profiling the job.
    static void expectNextGoesOn() {
        ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
        EXPECT_TRUE(waitForEvent([] { return !ui().shows("jobExpertPage"); }))
            << "the expert page stays";
        EXPECT_TRUE(ui().shownNow(QStringLiteral("furtherProfiling")));
        EXPECT_TRUE(program->title().endsWith(QStringLiteral("Select your Target")))
            << program->title().toStdString();
    }
};

TEST_F(ExpertRoad, Step1_NewJobsExpertPageGoesOn) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_TRUE(choose(kParameter, kChosen));
    keep("expert-new-job");
    expectNextGoesOn();
    keep("expert-next");
    ASSERT_TRUE(saveJobForProfiling(kExpertJob));
    const QString saved = QString::fromUtf8(readAll(jobPath(kExpertJob)));
    EXPECT_TRUE(saved.contains(kChosen)) << saved.toStdString();
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

TEST_F(ExpertRoad, Step2_JobEditorsExpertPageGoesOn) {
    AFTER_STEP(1);
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    QQuickItem* edit = ui().shown(QStringLiteral("editJob_") + kExpertJob);
    ASSERT_NE(edit, nullptr);
    bringIntoView(edit);
    ASSERT_TRUE(ui().click(QStringLiteral("editJob_") + kExpertJob));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("selectTargets"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherExpert")));
    ASSERT_TRUE(ui().shown(QStringLiteral("jobExpertPage")));
    QQuickItem* combo = ui().shown(QStringLiteral("combo_") + kParameter);
    ASSERT_NE(combo, nullptr);
    keep("expert-job-editor");
    expectNextGoesOn();
    // Unchanged, the job goes back to the front page without a question.
    ASSERT_TRUE(ui().click(QStringLiteral("furtherProfiling")));
    ASSERT_TRUE(ui().click(QStringLiteral("saveJobDialogOk")));
    // Saved from the job-name dialogue, an existing job is asked for first.
    ASSERT_TRUE(ui().click(QStringLiteral("alertJobExistsAccept")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("frontPage"); }));
    EXPECT_TRUE(QString::fromUtf8(readAll(jobPath(kExpertJob))).contains(kChosen));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(2);
}

TEST_F(ExpertRoad, Step3_ExpertValuesReachTheProfile) {
    AFTER_STEP(1);
    const ChartShotSettings shot = ItemRoad::upsideDownShot();
    if (shot.patchRgb.empty())
        GTEST_SKIP() << "no chart data in " << VELMOR_TESTDATA_DIR;
    ASSERT_TRUE(startProgram());
    const QString raw = QDir::homePath() + QStringLiteral("/shots/expert.dng");
    QDir().mkpath(QFileInfo(raw).absolutePath());
    ASSERT_TRUE(ItemRoad::writeShot(shot, raw));
    ASSERT_TRUE(dropOnJob(kExpertJob, {raw}));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("profilingPage"); }));
    ASSERT_TRUE(ui().click(QStringLiteral("gridNext")));
    ASSERT_TRUE(ui().shows("profilingExpert"));
    QQuickItem* combo = ui().shown(QStringLiteral("combo_") + kParameter);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->parentItem()->parentItem()->property("value").toString(), kChosen);
    keep("expert-save-profile");
    ASSERT_TRUE(ui().click(QStringLiteral("expertSave")));
    ASSERT_TRUE(profilingSucceeds());
    zv_Job* job = program->job();
    const QString dcp = job->getProfileFolder() + job->getProfileName() + QStringLiteral(".dcp");
    ASSERT_TRUE(QFileInfo::exists(dcp)) << dcp.toStdString();
    EXPECT_EQ(dcpWarnings(dcp), "");
    // The profile carries the job it was made from, with the chosen value in 7-bit ASCII.
    const QByteArray chosenInAscii = QString(kChosen).replace(QChar(0x0394), "Delta").toLatin1();
    EXPECT_TRUE(readAll(dcp).contains("<ExpertProfileOptimization>" + chosenInAscii + '<'));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
}

} // namespace
