/*
 * Checks jobs by reading fixture files into zv_Job, writing them back and comparing the results as
 * bytes, as XML entry text and as the text a profile embeds. The later tests place a patch grid on
 * a photograph, save it, and try to load it under other jobs, shots, angles and sizes. A job keeps
 * a chart image path and a grid for each target position, and setCurrentTargetIndex picks the
 * position that the next calls work on, so the index has to be set first. Tests that save grids
 * also point Config at their own TemplatesHome folder before the first grid call.
 */
#include "JobFixtures.h"
#include "PatchIF.h"
#include "data/Config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <memory>
#include <vector>

namespace {

// One fixture and the state expected after reading it. A broken job still has expectations in the
// other columns, because what was read before the fault stays in the job.
struct FixtureCase {
    const char* file;
    // Equals the file name without its ending in each row, so it is known even for a file that is
    // absent or is no XML.
    const char* displayName;
    // The ID as plain text with entities decoded, as in "id & <x>"; empty where the reader is
    // expected to end up without one.
    const char* id;
    // The number of targets kept, which can be above zero for a broken job: nameless-target.xml
    // keeps 1.
    int targets;
    // The camera profile type read from the file; null: the default stays.
    const char* cameraProfileType;
    // Checked apart from the other columns: two-jobinfo.xml keeps its ID and its profile type and
    // is broken all the same.
    bool broken;
};

// Four of the thirteen fixtures are sound; the other nine must come back as a job marked broken,
// not as a null pointer, since the loop uses the job without testing it.
TEST(zv_Job, ReadsEachFixtureAndMarksTheBrokenOnes) {
    TemplatesHome home;
    // Asked of the code rather than written as a literal, so the rows with a null profile type
    // stay right when the default changes.
    const QString defaultType = zv_jobExpertSettings().getProfileTypeCamera();
    const FixtureCase cases[] = {
        {"Studio 5.xml", "Studio 5", "job-studio-5", 2, "Repro+", false},
        {"Café Ü.xml", "Café Ü", "job-cafe", 1, "Repro+", false},
        {"R&D <1>.xml", "R&D <1>", "id & <x>", 1, "Repro+", false},
        {"one-jobinfo.xml", "one-jobinfo", "job-o", 1, "Repro+", false},
        {"root-jobs.xml", "root-jobs", "", 0, nullptr, true},
        {"empty-id.xml", "empty-id", "", 0, nullptr, true},
        {"two-expert.xml", "two-expert", "job-e", 0, nullptr, true},
        {"two-jobinfo.xml", "two-jobinfo", "job-i", 0, "Repro+", true},
        {"nameless-target.xml", "nameless-target", "job-n", 1, "Repro+", true},
        {"not-xml.xml", "not-xml", "", 0, nullptr, true},
        {"cut.xml", "cut", "", 0, nullptr, true},
        {"empty.xml", "empty", "", 0, nullptr, true},
        {"absent.xml", "absent", "", 0, nullptr, true},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        // The names hold é and Ü as UTF-8 bytes, so they are decoded explicitly before they become
        // a path.
        const auto job = readJob(jobFixture(QString::fromUtf8(c.file)));
        EXPECT_EQ(job->getDisplayName(), QString::fromUtf8(c.displayName));
        EXPECT_EQ(job->getJobID(), QString::fromUtf8(c.id));
        EXPECT_EQ(job->targetInfos().size(), c.targets);
        EXPECT_EQ(job->getExpertSettings()->getProfileTypeCamera(),
                  c.cameraProfileType ? QString::fromUtf8(c.cameraProfileType) : defaultType);
        EXPECT_EQ(job->isBroken(), c.broken);
    }
    // The table compares only what all the fixtures share; these are details of single files, such
    // as the vendor of the second target.
    const auto studio = readJob(jobFixture("Studio 5.xml"));
    EXPECT_TRUE(studio->isC1InsteadOfDCP());
    EXPECT_EQ(studio->targetInfos().at(1)->vendor, "Other maker");
    // The temporary job lives until the end of the whole statement, so reading through its
    // jobInfo() here is valid.
    EXPECT_EQ(readJob(jobFixture("one-jobinfo.xml"))->jobInfo().item("CREATOR"), "Ana");
}

// Writes the job as the store does and reads the file back into a new job.
std::unique_ptr<zv_Job> saveAndRead(const zv_Job& job, const QString& path) {
    // EXPECT and not ASSERT, because an ASSERT needs a function that returns nothing. After a
    // failed save the path is still read, and the caller's own checks then fail as well.
    EXPECT_TRUE(JobFileStore::saveJob(job, path));
    return readJob(path);
}

// The second save is compared with the first one and not with the fixture. The fixture may be laid
// out differently; what must hold is that text the writer has produced survives another read and
// write unchanged.
TEST(zv_Job, WritingWhatWasReadGivesTheSameBytesAndValidXml) {
    TemplatesHome home;
    for (const char* name : {"Studio 5.xml", "Café Ü.xml", "R&D <1>.xml", "one-jobinfo.xml"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromUtf8(name);
        const auto original = readJob(jobFixture(file));
        // Two folders and one file name: the display name comes from the file name, so a name such
        // as "Studio 5-2.xml" would change the job that is being compared.
        const QString first = QString::fromStdString(home.dir().file("first")) + "/" + file;
        const QString second = QString::fromStdString(home.dir().file("second")) + "/" + file;
        // mkpath also succeeds when the folder is already there, which is the case from the second
        // name on because the home outlives the loop.
        QDir().mkpath(QFileInfo(first).path());
        QDir().mkpath(QFileInfo(second).path());
        const auto reread = saveAndRead(*original, first);
        EXPECT_FALSE(reread->isBroken());
        EXPECT_EQ(reread->getJobID(), original->getJobID());
        EXPECT_EQ(reread->getDisplayName(), original->getDisplayName());
        EXPECT_EQ(reread->makeUIXMLString(), original->makeUIXMLString());
        // Only the file matters here; the job read back from it is dropped.
        saveAndRead(*reread, second);
        EXPECT_EQ(readBytes(first), readBytes(second));
        // The last argument is false for a whole saved file and true for entry text, which starts
        // directly at its <job> element.
        expectXmllintAccepts(QString::fromUtf8(readBytes(first)), false);
        expectXmllintAccepts(original->makeUIXMLString(), true);
    }
}

// Parts without a value are left out of the entry text instead of being written empty: no jobName
// without a name, no targetsCount without targets, no broken element for a sound job.
TEST(zv_Job, EntryTextOfEmptyAndBrokenJobs) {
    TemplatesHome home;
    // The braces matter: with round brackets this line would declare a function that returns a
    // zv_Job.
    zv_Job empty{QString(), QString()};
    EXPECT_EQ(empty.makeUIXMLString(), "<job enabled='true'>\n</job>\n");
    // A new job starts enabled. Switching it off removes the attribute altogether; enabled='false'
    // is not written.
    empty.enabled = false;
    EXPECT_EQ(empty.makeUIXMLString(), "<job>\n</job>\n");

    // A file that cannot be parsed still gives an entry with its name, so the job can be listed
    // and shown as broken.
    EXPECT_EQ(readJob(jobFixture("not-xml.xml"))->makeUIXMLString(),
              "<job enabled='true'>\n<jobName>not-xml</jobName>\n<broken>true</broken>\n</job>\n");
    // Only the start is compared, which fixes the order name, broken, target count and leaves open
    // what follows for the target itself.
    const QString withTargets = readJob(jobFixture("nameless-target.xml"))->makeUIXMLString();
    EXPECT_TRUE(withTargets.startsWith("<job enabled='true'>\n<jobName>nameless-target</jobName>\n"
                                       "<broken>true</broken>\n<targetsCount>1</targetsCount>\n"))
        << withTargets.toStdString();
}

// The same fraction is written in two ways: 28/10 stays "28/10" as an exposure time and becomes
// "2.8" as an f-number. With a denominator of 0 there is no value, and both elements are missing.
TEST(zv_Job, ImageInformationWritesOnlyThePresentValues) {
    struct Case {
        Rational value;
        // Null where no element is expected.
        const char* time;     // as exposure time
        // Null in the same rows as the exposure time, so the loop needs to test just one of the
        // two.
        const char* quotient; // as f-number
    };
    const Case cases[] = {
        {{1, 125}, "1/125", "0.008"}, {{3, 1}, "3", "3"},       {{10, 10000}, "0.001", "0.001"},
        {{28, 10}, "28/10", "2.8"},    {{0, 0}, nullptr, nullptr}, {{5, 0}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value.numerator) + "/" + std::to_string(c.value.denominator));
        ImageInfo info;
        // One value goes into both fields, so each row checks both notations.
        info.exposureTime = c.value;
        info.fNumber = c.value;
        const QString text = zv_Job::makeImageInfoXMLString("a&b.CR2", info);
        // The ampersand in the file name has to arrive as an entity, or the text would not be
        // valid XML.
        QString expected = "\t<image>\n\t\t<fileName>a&amp;b.CR2</fileName>\n";
        // Without a value the expected text goes straight from the file name to the closing tag.
        if (c.time)
            expected += QString("\t\t<exposureTime>%1</exposureTime>\n\t\t<fNumber>%2</fNumber>\n")
                            .arg(c.time, c.quotient);
        EXPECT_EQ(text, expected + "\t</image>\n");
        expectXmllintAccepts(text, true);
    }
    // An ImageInfo that was not filled in stands for an unknown speed, so the element must be
    // missing; 200 makes it appear.
    ImageInfo iso;
    EXPECT_FALSE(zv_Job::makeImageInfoXMLString(QString(), iso).contains("isoSpeed"));
    iso.isoSpeed = 200;
    EXPECT_TRUE(zv_Job::makeImageInfoXMLString(QString(), iso).contains("<isoSpeed>200</isoSpeed>"));

    zv_Job job{QString(), QString()};
    // The path is cut down to its file name. No photograph is behind it, so the image element
    // holds nothing else.
    job.setCurrentChartImagePath("/shots/IMG_1.CR2");
    EXPECT_EQ(job.makeImageInfosXMLString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<imageInfos>\n\t<image>\n"
              "\t\t<fileName>IMG_1.CR2</fileName>\n\t</image>\n</imageInfos>\n");
}

// With false the text is the job's file unchanged; with true the lines that hold a target picture
// are taken out whole, and the rest keeps its order and line breaks.
TEST(zv_Job, TextForTheProfileDropsExactlyThePictureLines) {
    TemplatesHome home;
    const QString path = jobFixture("Studio 5.xml");
    const auto job = readJob(path);
    const QString file = QString::fromUtf8(readBytes(path));
    EXPECT_EQ(job->makeJobTextForProfile(false), file);
    QStringList kept;
    int dropped = 0;
    // Splitting and joining at the same character loses nothing: a final line break gives an empty
    // last piece, which the join turns back into the break.
    for (const QString& line : file.split('\n')) {
        if (line.contains("<targetimage>"))
            ++dropped;
        else
            kept.append(line);
    }
    // Guards the next comparison: had the fixture no picture lines, both texts would be equal and
    // the test would prove nothing.
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(job->makeJobTextForProfile(true), kept.join('\n'));
    // A job that was not read from a file has no text to embed, and the answer is an empty string
    // rather than an error.
    EXPECT_EQ(zv_Job(QString(), QString()).makeJobTextForProfile(true), QString());
}

// The job file keeps the kind and result of the profile made last, for the job's tile; the text
// a profile embeds holds neither: it would give the new profile an earlier run's figure.
TEST(zv_Job, ProfileCarriesNoEarlierResult) {
    TemplatesHome home;
    const auto original = readJob(jobFixture("Studio 5.xml"));
    const QString earlier = QStringLiteral("passed, mean DeltaE 2000 3.7");
    // The result is set on one job and checked on another that was read from the saved file, so
    // the writing and the reading of it are covered too.
    original->setLastProfileResult(2, earlier);
    const QString path = QString::fromStdString(home.dir().file("Studio 5.xml"));
    const auto job = saveAndRead(*original, path);
    EXPECT_EQ(job->getQualityResult(), earlier);
    const QString file = QString::fromUtf8(readBytes(path));
    // Without this the checks for absence below would pass on a file that did not hold the result
    // in the first place.
    ASSERT_TRUE(file.contains(earlier));
    // The unfiltered text still carries the result; only the text made with true must be free of
    // it.
    EXPECT_EQ(job->makeJobTextForProfile(false), file);
    const QString embedded = job->makeJobTextForProfile(true);
    EXPECT_FALSE(embedded.contains(earlier)) << embedded.toStdString();
    EXPECT_FALSE(embedded.contains("Job_QualityResult"));
    EXPECT_FALSE(embedded.contains("Job_LastProfileType"));
    // Nothing else is left out.
    QStringList kept;
    // Builds the expected text from the file by dropping the three kinds of line. Comparing for
    // equality then also catches a line that is removed by mistake.
    for (const QString& line : file.split('\n'))
        if (!line.contains("<targetimage>") && !line.contains("<Job_QualityResult>") &&
            !line.contains("<Job_LastProfileType>"))
            kept.append(line);
    EXPECT_EQ(embedded, kept.join('\n'));
}

// A grid placed on a 600 x 400 photograph, its first corner at `first`.
void placeGrid(PatchGrid& grid, QPoint first) {
    // The size goes in first, since the corners are judged against it when the grid is saved. All
    // four corners lie inside 600 x 400 and form a slightly skewed quadrilateral, which counts as
    // a grid on the chart.
    grid.setImageSize(QSize(600, 400));
    grid.setGridSize(4, 6);
    // The order is top left, top right, bottom left, bottom right, so handle 0 is the corner that
    // the callers vary.
    grid.setCorners(first, QPoint(550, 30), QPoint(40, 380), QPoint(560, 370));
}

// A grid is stored together with the angle at which the photograph was shown. Loading asks for an
// angle and must leave the grid in memory alone when the stored one differs.
TEST(zv_Job, SavedPatchGridLoadsBack) {
    TemplatesHome home;
    Config::instance()->init(home.dir().path().string(), home.dir().path().string(), "about");
    zv_Job job{QString(), QString()};
    job.setJobID(QStringLiteral("Studio"));
    EXPECT_FALSE(job.savePatchGrid(0)); // no chart image yet
    // The job has no target infos at all; the chart path and the grid are kept by index all the
    // same.
    job.setCurrentTargetIndex(1);
    const QString shot = QString::fromStdString(home.dir().file("IMG_7.CR2"));
    job.setCurrentChartImagePath(shot);
    // This pointer is used again after a load, so loading has to fill the existing grid in place
    // rather than replace the object.
    PatchGrid* grid = job.getCurrentPatchGrid();
    placeGrid(*grid, QPoint(17, 23));
    ASSERT_TRUE(job.savePatchGrid(90));
    const QString file = zv_Job::shotFile(shot, QStringLiteral("Studio"), QStringLiteral("rst"));
    // The file name begins with the shot's own name and a dash. What follows has to tell jobs and
    // folders apart, as the next test shows.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QLatin1String("IMG_7-")))
        << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // Moves the corner away from the saved (17, 23), so a load that took effect can be told from
    // one that did not.
    grid->setHandle(0, QPoint(1, 1));
    // Placed on the photo turned by 90 degrees, the grid is no grid of the photo at another
    // angle.
    for (int other : {0, 180, 270})
        EXPECT_FALSE(job.loadPatchGrid(other)) << other;
    EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(1, 1));
    ASSERT_TRUE(job.loadPatchGrid(90));
    EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(17, 23));
    grid->setHandle(0, QPoint(1, 1));
    // An angle of -1 accepts whatever was stored, here the grid saved at 90 degrees.
    ASSERT_TRUE(job.loadPatchGrid(-1));
    EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(17, 23));
}

// A job of that ID, its first target's shot at `shot`.
std::unique_ptr<zv_Job> jobWithShot(const QString& id, const QString& shot) {
    // The index comes before the path, because the path is stored at the current index. No target
    // info is added; a test that needs one appends it itself.
    auto job = std::make_unique<zv_Job>(QString(), QString());
    job->setJobID(id);
    job->setCurrentTargetIndex(0);
    job->setCurrentChartImagePath(shot);
    return job;
}

// One job's grid never reaches another job, nor a shot of the same file name in another
// folder; the grid file an earlier version kept under the bare file name is read where a shot
// has no grid file of its own yet, and stays as it is; a job saved under a new name gets copies
// of its grids, and the former name keeps its own.
TEST(zv_Job, GridFilesBelongToTheJobAndTheShotsWholePath) {
    TemplatesHome home;
    Config::instance()->init(home.dir().path().string(), home.dir().path().string(), "about");
    QDir().mkpath(QString::fromStdString(home.dir().file("b")));
    const QString shot = QString::fromStdString(home.dir().file("IMG_1.CR2"));
    const QString namesake = QString::fromStdString(home.dir().file("b/IMG_1.CR2"));
    // This name is built from the bare file name, so the shot and its namesake in folder b share
    // one such file.
    const QString former = zv_Job::formerShotFile(shot, QStringLiteral("rst"));
    ASSERT_TRUE(former.endsWith(QLatin1String("/IMG_1.rst"))) << former.toStdString();
    {
        PatchGrid earlier;
        placeGrid(earlier, QPoint(9, 9));
        ASSERT_TRUE(earlier.saveToFile(former, QStringLiteral("IMG_1.CR2"), 0, false));
    }
    // Taken before any job loads or saves, and compared at the end of the saves below to show that
    // none of them writes to this file.
    const QByteArray formerBytes = readBytes(former);

    // The four jobs differ in one respect at a time: b from a in the job ID, c in folder and ID
    // under the same file name, and d in the shot alone.
    auto a = jobWithShot(QStringLiteral("A"), shot);
    auto b = jobWithShot(QStringLiteral("B"), shot);
    auto c = jobWithShot(QStringLiteral("C"), namesake);
    auto d = jobWithShot(QStringLiteral("A"), QString::fromStdString(home.dir().file("IMG_3.CR2")));
    // The expected corner also says whether the load succeeds, so the two cannot contradict each
    // other.
    struct Case {
        const char* what;
        zv_Job* job;
        QPoint loaded; // (-1, -1): none loads
    };
    const auto expectLoaded = [](const Case& k) {
        SCOPED_TRACE(k.what);
        // The photograph shown, as the image item tells the grid before it is read.
        k.job->getCurrentPatchGrid()->setImageSize(QSize(600, 400));
        // A marker that none of the saved grids has at this corner: if it is still there
        // afterwards, the load changed nothing.
        k.job->getCurrentPatchGrid()->setHandle(0, QPoint(-1, -1));
        EXPECT_EQ(k.job->loadPatchGrid(0), k.loaded != QPoint(-1, -1));
        EXPECT_EQ(k.job->getCurrentPatchGrid()->handle(0), k.loaded);
    };
    for (const Case& k : {Case{"A reads the earlier file", a.get(), QPoint(9, 9)},
                          Case{"so does B", b.get(), QPoint(9, 9)},
                          // The earlier file names no folder: a namesake of the same size
                          // elsewhere passes for its shot.
                          Case{"and the namesake elsewhere", c.get(), QPoint(9, 9)},
                          Case{"another shot has none", d.get(), QPoint(-1, -1)}})
        expectLoaded(k);

    // From here on each job has a file of its own, which must win over the earlier one: A now
    // loads (20, 20) and no longer (9, 9).
    placeGrid(*a->getCurrentPatchGrid(), QPoint(20, 20));
    ASSERT_TRUE(a->savePatchGrid(0));
    placeGrid(*b->getCurrentPatchGrid(), QPoint(30, 30));
    ASSERT_TRUE(b->savePatchGrid(0));
    placeGrid(*c->getCurrentPatchGrid(), QPoint(40, 40));
    ASSERT_TRUE(c->savePatchGrid(0));
    for (const Case& k : {Case{"A keeps its own", a.get(), QPoint(20, 20)},
                          Case{"B keeps its own", b.get(), QPoint(30, 30)},
                          Case{"the namesake keeps its own", c.get(), QPoint(40, 40)}})
        expectLoaded(k);
    EXPECT_EQ(readBytes(former), formerBytes) << "the earlier file is kept";

    // copyShotFiles is given two names and no shots, so the shots must come from the job;
    // jobWithShot adds no target, hence one is appended here.
    a->targetInfos().append(new zv_targetInfo);
    a->targetInfos().at(0)->addShot(shot);
    // The copy is made while the job still bears its old name, and rename then changes the name
    // under which it looks. Finding (20, 20) afterwards proves the copy, since falling back to the
    // earlier file would give (9, 9).
    a->copyShotFiles(QStringLiteral("A"), QStringLiteral("A2"));
    a->rename(QStringLiteral("A2"));
    expectLoaded(Case{"A under its new name has a copy of its own", a.get(), QPoint(20, 20)});
    // The job made inside the argument lives until the call has returned, so the bare pointer in
    // the Case stays valid.
    expectLoaded(Case{"A under its former name keeps its own",
                      jobWithShot(QStringLiteral("A"), shot).get(), QPoint(20, 20)});
    // Saving under the new name must not reach the file of the old one: A2 moves to (50, 50) while
    // A still loads (20, 20).
    placeGrid(*a->getCurrentPatchGrid(), QPoint(50, 50));
    ASSERT_TRUE(a->savePatchGrid(0));
    expectLoaded(Case{"and neither changes the other's",
                      jobWithShot(QStringLiteral("A"), shot).get(), QPoint(20, 20)});
    expectLoaded(Case{"B is left alone", b.get(), QPoint(30, 30)});
}

// The grid file an earlier version kept under a shot's bare file name tells the shot's file
// name and the size of the photograph it was placed on: it is read only for a shot of that name
// shown at that size; any other shot's grid is placed anew. The file stays as it is.
TEST(zv_Job, OldGridFileOnlyForItsShot) {
    TemplatesHome home;
    Config::instance()->init(home.dir().path().string(), home.dir().path().string(), "about");
    QDir().mkpath(QString::fromStdString(home.dir().file("b")));
    const auto shotAt = [&](const char* path) {
        return QString::fromStdString(home.dir().file(path));
    };
    const QString shot = shotAt("IMG_1.CR2");
    const QString former = zv_Job::formerShotFile(shot, QStringLiteral("rst"));
    {
        PatchGrid earlier;
        placeGrid(earlier, QPoint(9, 9));
        ASSERT_TRUE(earlier.saveToFile(former, QStringLiteral("IMG_1.CR2"), 0, false));
        // A grid of a photograph whose size was never known.
        PatchGrid sizeless;
        sizeless.setCorners(QPoint(9, 9), QPoint(550, 30), QPoint(40, 380), QPoint(560, 370));
        ASSERT_TRUE(
            sizeless.saveToFile(zv_Job::formerShotFile(shotAt("IMG_4.CR2"), QStringLiteral("rst")),
                                QStringLiteral("IMG_4.CR2"), 0, false));
    }
    const QByteArray formerBytes = readBytes(former);
    struct Case {
        const char* what;
        QString shot;
        const char* job;
        // The size given to the grid before loading; QSize(-1, -1) is Qt's invalid size and stands
        // for a photograph not yet known.
        QSize shown;
        bool read;
    };
    // Name and size must both fit. The namesake in folder b has the right name but 900 x 600
    // pixels, 400 x 600 is refused although only the sides are swapped, IMG_3 has no earlier file,
    // and IMG_4 has one without a size.
    const Case cases[] = {
        {"its shot at its size", shot, "A", QSize(600, 400), true},
        {"its shot in another job", shot, "B", QSize(600, 400), true},
        {"a namesake of another size elsewhere", shotAt("b/IMG_1.CR2"), "A", QSize(900, 600),
         false},
        {"its path holding a photograph of another size", shot, "A", QSize(400, 600), false},
        {"its shot before its size is known", shot, "A", QSize(-1, -1), false},
        {"another shot of that size", shotAt("IMG_3.CR2"), "A", QSize(600, 400), false},
        {"a file that tells no size", shotAt("IMG_4.CR2"), "A", QSize(600, 400), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new job for each row and no save anywhere in the loop, so no shot gets a grid file of
        // its own that would hide the earlier one.
        auto job = jobWithShot(QString::fromLatin1(c.job), c.shot);
        PatchGrid& grid = *job->getCurrentPatchGrid();
        // Has to precede the load, which compares the stored size with this one.
        grid.setImageSize(c.shown);
        grid.setHandle(0, QPoint(-1, -1));
        EXPECT_EQ(job->loadPatchGrid(0), c.read);
        EXPECT_EQ(grid.handle(0), c.read ? QPoint(9, 9) : QPoint(-1, -1));
    }
    EXPECT_EQ(readBytes(former), formerBytes) << "the earlier file is kept";
}

// A grid that lies on nothing is never written: the grid kept for the shot stays as it is.
TEST(zv_Job, GridOnNothingNeverReplacesTheKeptOne) {
    TemplatesHome home;
    Config::instance()->init(home.dir().path().string(), home.dir().path().string(), "about");
    const QString shot = QString::fromStdString(home.dir().file("IMG_2.CR2"));
    auto job = jobWithShot(QStringLiteral("A"), shot);
    PatchGrid& grid = *job->getCurrentPatchGrid();
    placeGrid(grid, QPoint(20, 20));
    ASSERT_TRUE(job->savePatchGrid(0));
    const QString file = zv_Job::shotFile(shot, QStringLiteral("A"), QStringLiteral("rst"));
    // The bytes of a good grid, which each refused save below must leave as they are.
    const QByteArray kept = readBytes(file);
    struct Case {
        const char* what;
        QSize photo;
        QPoint corners[4]; // top left, top right, bottom left, bottom right
        zv_Job::GridPlacement placement;
    };
    // The far edges count as inside, so (600, 400) is a valid corner. The last two rows differ by
    // one pixel: with its first corner at (0, 0) the grid spans the photograph and is refused, at
    // (1, 0) it is on the chart. The last row really is saved and replaces the kept file, so rows
    // that expect a refusal have to stand before it.
    const Case cases[] = {
        {"every corner at 0 on no photograph", QSize(0, 0), {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         zv_Job::GridPlacement::offShot},
        {"every corner at 0", QSize(600, 400), {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
         zv_Job::GridPlacement::offShot},
        {"corners on one line", QSize(600, 400), {{10, 10}, {300, 10}, {20, 10}, {500, 10}},
         zv_Job::GridPlacement::offShot},
        {"a corner off the photograph", QSize(600, 400), {{10, 10}, {650, 10}, {10, 390}, {590, 390}},
         zv_Job::GridPlacement::offShot},
        {"the stand-in spanning the photograph", QSize(600, 400),
         {{0, 0}, {600, 0}, {0, 400}, {600, 400}}, zv_Job::GridPlacement::spansShot},
        {"on the chart, up to the far edges", QSize(600, 400),
         {{1, 0}, {600, 0}, {0, 400}, {600, 400}}, zv_Job::GridPlacement::onChart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.setImageSize(c.photo);
        grid.setCorners(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        // Judges the corners against the size held by the grid itself, without needing a loaded
        // photograph.
        EXPECT_EQ(zv_Job::placementOnPhoto(grid), c.placement);
        // No photograph is loaded: no profile is made from any grid of this job.
        EXPECT_EQ(job->gridPlacement(0), zv_Job::GridPlacement::noShot);
        // The return value tells the caller about the refusal; a placement of spansShot is refused
        // just like offShot.
        EXPECT_EQ(job->savePatchGrid(0), c.placement == zv_Job::GridPlacement::onChart);
        if (c.placement != zv_Job::GridPlacement::onChart)
            EXPECT_EQ(readBytes(file), kept);
    }
}

// A job whose targets carry the named chart at each position, with a grid handle and a chart
// image path telling the positions apart.
TEST(zv_Job, MultiplicityMovesEveryPerTargetEntryWithItsChart) {
    TemplatesHome home;
    zv_Job job{QString(), QString()};
    for (const char* name : {"A", "B"}) {
        auto* info = new zv_targetInfo;
        info->name = name;
        job.targetInfos().append(info);
    }
    // Each position gets a path and a corner that name it. The corner uses i + 1 because (0, 0) is
    // what an untouched grid has, which the clone is checked for below.
    for (int i = 0; i < 2; ++i) {
        job.setCurrentTargetIndex(i);
        job.setCurrentChartImagePath(QString("shot-%1").arg(i));
        job.getCurrentPatchGrid()->setHandle(0, QPoint(i + 1, 0));
    }
    // The clone is inserted directly behind its original, so B moves from index 1 to 2 and its
    // path and grid must move along.
    job.targetInfos().at(0)->targetMultiplicity = 2;
    job.updateTargetMultiplicity();
    ASSERT_EQ(job.targetInfos().size(), 3); // A, clone of A, B
    // Only the first three entries are compared, as the list of paths may be longer than the list
    // of targets. The clone starts without a shot.
    EXPECT_EQ(job.getChartImagePaths().mid(0, 3), QStringList({"shot-0", "", "shot-1"}));
    job.setCurrentTargetIndex(2);
    EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(2, 0));
    job.setCurrentTargetIndex(1);
    EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(0, 0));

    // Going back to 1 removes the clone, and B returns to index 1 with the grid it had.
    job.targetInfos().at(0)->targetMultiplicity = 1;
    job.updateTargetMultiplicity();
    ASSERT_EQ(job.targetInfos().size(), 2);
    EXPECT_EQ(job.getChartImagePaths().mid(0, 2), QStringList({"shot-0", "shot-1"}));
    job.setCurrentTargetIndex(1);
    EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(2, 0));

    // Clearing leaves one empty path rather than an empty list, and the current index returns to
    // the first position.
    job.clearAllShots();
    EXPECT_EQ(job.getChartImagePaths(), QStringList({QString()}));
    EXPECT_EQ(job.getCurrentTargetIndex(), 0);
}

// The two numbers add up to the positions expected: 2 and 1 give three targets, 2 and 2 give four.
struct ReadBackCase {
    const char* label;
    // The multiplicities of the fixture job's two charts.
    int first;
    int second;
};

// Saving a job reads its file back: every target position keeps its shots, photo, grid and
// chart (with what was measured on it), clones included.
TEST(zv_Job, ReadingItsOwnFileKeepsWhatEachTargetHolds) {
    const ReadBackCase cases[] = {{"the first chart twice", 2, 1},
                                  {"the second chart three times", 1, 3},
                                  {"each chart twice", 2, 2},
                                  {"each chart once", 1, 1}};
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each row, so no row finds the file that the one before it wrote.
        TemplatesHome home;
        const std::unique_ptr<zv_Job> read = readJob(jobFixture("Studio 5.xml"));
        zv_Job& job = *read;
        ASSERT_EQ(job.targetInfos().size(), 2);
        job.targetInfos().at(0)->targetMultiplicity = c.first;
        job.targetInfos().at(1)->targetMultiplicity = c.second;
        job.updateTargetMultiplicity();
        const int count = job.targetInfos().size();
        // Held to compare addresses: after reading, each position must have the very same chart
        // object, since a new one would lack what was measured.
        std::vector<const Target*> charts;
        for (int i = 0; i < count; ++i) {
            job.setCurrentTargetIndex(i);
            // The shot list of the target and the chart image path are two separate stores, and
            // both must survive the reading.
            job.targetInfos().at(i)->addShot(QString("shot-%1").arg(i));
            job.setCurrentChartImagePath(QString("shot-%1").arg(i));
            job.getCurrentPatchGrid()->setHandle(0, QPoint(i + 1, 0));
            charts.push_back(job.getCurrentTarget());
        }
        // The file keeps the fixture's name, so the job reads back under the name it had.
        const QString path = home.templates() + QStringLiteral("/Studio 5.xml");
        writeText(path, job.makeExportXMLString().toUtf8());

        // The same job object reads its own file, unlike saveAndRead, which builds a new job and
        // so has nothing in memory to keep.
        job.readFromXML(path);
        ASSERT_FALSE(job.isBroken());
        // Stops the test on a wrong count, because the loop below indexes the targets up to count.
        ASSERT_EQ(job.targetInfos().size(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            job.setCurrentTargetIndex(i);
            EXPECT_EQ(job.targetInfos().at(i)->shots, QStringList{QString("shot-%1").arg(i)});
            // value() gives an empty string for a missing entry, so a list that is too short fails
            // the check instead of stopping the program.
            EXPECT_EQ(job.getChartImagePaths().value(i), QString("shot-%1").arg(i));
            EXPECT_EQ(job.getCurrentPatchGrid()->handle(0), QPoint(i + 1, 0));
            EXPECT_EQ(job.getCurrentTarget(), charts[size_t(i)]);
        }
    }
}

TEST(zv_Job, SummaryPixmapAndProfileTypeText) {
    TemplatesHome home;
    const auto job = readJob(jobFixture("Studio 5.xml"));
    EXPECT_EQ(job->getTargetPixmap(-1).size(), QSize(6, 4)); // the embedded picture
    // The fixture has two targets, so index 5 is out of range; the answer is a null pixmap, not a
    // failure.
    EXPECT_TRUE(job->getTargetPixmap(5).isNull());
    EXPECT_TRUE(job->isTargetDataValid());
    const zv_TargetSummary summary = job->getCurrentTargetSummary();
    EXPECT_EQ(summary.vendor, "Velmorix tests");
    EXPECT_EQ(summary.name, "ColorChecker24");
    EXPECT_EQ(summary.rows, 4);
    EXPECT_EQ(summary.columns, 6);
    EXPECT_EQ(summary.patchCount, 24);
    // Numbers outside 0 to 2 are accepted by the setter and shown as "?", negative ones included.
    std::vector<std::pair<int, const char*>> types = {
        {0, "ICC"}, {1, "DNG"}, {2, "ICC for Capture One"}, {3, "?"}, {-1, "?"}};
    for (const auto& [type, text] : types) {
        job->setProfileType(type);
        EXPECT_EQ(job->getProfileTypeText(), text);
    }
    EXPECT_EQ(zv_Job(QString(), QString()).getCurrentReferencePath(), QString());
}

} // namespace
