/*
 * Drives the facade's slots for charts, targets, reference files and dropped shots as the screens
 * would. The results are read back in three places that have to agree: the job's target infos, the
 * published maps, and the shots the recorder saw. SetUp fills the charts folder and stores two
 * jobs before the facade starts. Where a test has a table, its rows run in order on one facade, so
 * a row may rest on what earlier ones left. Decoding a shot finishes in the event loop, so the
 * tests that look at the decoded image wait for it.
 */
#include "FacadeFixture.h"

#include "JobImageSupport.h"
#include "ShotViewRecorder.h"
#include "zv_Job.h"

#include <QDomDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include <functional>

namespace {

// One chart file of the targets folder.
QByteArray targetFile(const QString& name) {
    // Four rows of six columns match the 24 patches; the tests of refused references count on that
    // number.
    QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<targetdescription>\n<TargetInfo>\n"
        "<TargetFullResFilePath>Targets/chart.png</TargetFullResFilePath>\n"
        "<TargetVendor>Velmorix tests</TargetVendor>\n<ReferenceInfo>\n"
        "<ReferenceName>maker.cgats</ReferenceName>\n<ReferencePath>References</ReferencePath>\n"
        "</ReferenceInfo>\n</TargetInfo>\n<name>%1</name>\n<patches>24</patches>\n"
        "<pages>1</pages>\n<rows>4</rows>\n<columns>6</columns>\n</targetdescription>\n");
    // Escaped, since a bare "&" or "<" in the name would make the chart file malformed.
    return text.arg(name.toHtmlEscaped()).toUtf8();
}

// False when the file cannot be opened or is written short. The file is closed on return, so a
// caller can read it at once.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The targets folder holds three charts; the job "Alpha" (two targets, ColorChecker24 and
// Gray Scale) and the job "Beta" are stored; the chart image item is registered.
class FacadeTargetsTest : public FacadeTest {
protected:
    void SetUp() override {
        const QString targets = zv_Application::getTemplatesPath() + QStringLiteral("/Targets");
        ASSERT_TRUE(QDir().mkpath(targets));
        // The file names drop "&", "<" and ">", so the third chart lies in "RD 1.xml". Its full
        // name can then come only from the name element inside the file.
        for (const QString& name : {QStringLiteral("ColorChecker24"), QStringLiteral("Gray Scale"),
                                    QStringLiteral("R&D <1>")})
            ASSERT_TRUE(writeFile(targets + '/' +
                                      QString(name).remove(QRegularExpression("[&<>]")) + ".xml",
                                  targetFile(name)));
        // Not a chart: it is not offered.
        ASSERT_TRUE(writeFile(targets + "/broken.xml", "<targetdescription>"));
        addJob("Alpha");
        addJob("Beta");
        start();
        view = std::make_unique<ShotViewRecorder>(*facade);
        shot = QString::fromStdString(files.file("shot.dng"));
        // 600 pixels wide; the test that waits for a second shot makes that one 300 wide and tells
        // the two apart by the width.
        ASSERT_TRUE(writeShot(shot.toStdString(), "Testcam", "Testcam T1", 600, 400));
    }
    // Makes a job current as the screens do.
    zv_Job* open(const QString& name) {
        // With force true the job is set up anew even if it is already current. The result is null
        // when the current job is no zv_Job, which the callers that use the pointer assert
        // against.
        facade->setCurrentJob(name, "dropped", true);
        facade->refreshCurrentJob4UI();
        return qobject_cast<zv_Job*>(facade->getCurrentJob());
    }
    // A copy of the raw shot under another name (the decoder reads the content).
    QString shotNamed(const QString& fileName) {
        const QString path = QString::fromStdString(files.file(fileName.toStdString()));
        // QFile::copy does not overwrite, so an older file of this name has to go first.
        QFile::remove(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(QFile::copy(shot, path));
        return path;
    }
    // An index outside the list gives null from value(), so at() is reached with a valid one only.
    // The placeholder text keeps a missing target from looking like a target without shots.
    QStringList shotsOf(const zv_Job& job, int target) const {
        return job.targetInfos().value(target) ? job.targetInfos().at(target)->shots
                                               : QStringList{"<no target>"};
    }
    // A key that is absent reads as an empty text too, so comparing with "" does not tell the two
    // apart.
    QString key(const char* name) const { return facade->currentJob.value(name).toString(); }
    // Counts entries, clones included, so a chart selected twice gives 2.
    static int countOf(const zv_Job& job, const QString& name) {
        return filterTargetInfosByName(job.targetInfos(), name).size();
    }

    TempDir files;
    // The raw file that shotNamed() copies.
    QString shot;
    std::unique_ptr<ShotViewRecorder> view;
};

// The charts of the targets folder in name order; a file that is no chart is left out.
TEST_F(FacadeTargetsTest, TargetsFolderIsOfferedInNameOrder) {
    QStringList names;
    for (const zv_targetInfo* target : facade->targets())
        names << target->name;
    // "broken.xml" lies in the same folder and is missing here, so it was skipped and did not
    // spoil the charts after it.
    EXPECT_EQ(names, (QStringList{"ColorChecker24", "Gray Scale", "R&D <1>"}));
    EXPECT_EQ(facade->allTargets.value("firstSelectedIndex").toInt(), 0);
    open("Alpha");
    EXPECT_EQ(facade->getFirstSelectedTargetIndex(), 0);
    // "Alpha" holds the first two charts. Without "ColorChecker24" the first one still selected is
    // "Gray Scale", at index 1 of the folder's list.
    facade->targetUnselected("ColorChecker24");
    EXPECT_EQ(facade->getFirstSelectedTargetIndex(), 1);
}

// The behaviours the screens rely on, in the order a user meets them.
TEST_F(FacadeTargetsTest, EdgeCases) {
    // This pointer serves the rows up to the one that opens a new job; the rows after that look at
    // the facade and the recorder only.
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->targetInfos().size(), 2);
    // Written by the rows that ask for the next target and read by their checks; the lambdas share
    // it by reference.
    bool answer = true;
    const QString raw = shotNamed("IMG_0001.CR2");
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<void()> check;
    };
    // One story in order: the shot dropped in the first row, for instance, is the one loaded for
    // profiling later.
    const Case cases[] = {
        {"a camera raw file is taken as a shot", [&] { facade->dropShot(raw); },
         [&] {
             EXPECT_EQ(shotsOf(*alpha, 0), QStringList{raw});
             EXPECT_EQ(view->shot(), raw);
         }},
        {"a .TIF or .jpeg file is not",
         [&] {
             // Both files are copies of the decodable raw shot, so it is their names that get them
             // refused.
             facade->dropShot(shotNamed("scan.TIF"));
             facade->dropShot(shotNamed("photo.jpeg"));
         },
         [&] { EXPECT_EQ(shotsOf(*alpha, 0), QStringList{raw}); }},
        {"selecting a chart the job lacks adds it once", [&] { facade->targetSelected("R&D <1>"); },
         [&] {
             EXPECT_EQ(countOf(*alpha, "R&D <1>"), 1);
             // Two stored targets and the new one make 3.
             EXPECT_EQ(key("targetCount").toInt(), 3);
         }},
        {"selecting it twice: two of that name, one a clone",
         [&] { facade->targetSelected("R&D <1>"); },
         [&] {
             const zv_targetInfoList both =
                 filterTargetInfosByName(alpha->targetInfos(), "R&D <1>");
             // Stops the check before the indexing below if an entry is missing.
             ASSERT_EQ(both.size(), 2);
             // The original comes before its clone and carries the number of times the chart is to
             // be shot.
             EXPECT_EQ(both[0]->targetMultiplicity, 2);
             EXPECT_FALSE(both[0]->isClone);
             EXPECT_TRUE(both[1]->isClone);
         }},
        {"unselecting once brings it back to one", [&] { facade->targetUnselected("R&D <1>"); },
         [&] {
             ASSERT_EQ(countOf(*alpha, "R&D <1>"), 1);
             // The number of entries and the multiplicity kept in the remaining one have to fall
             // together, both from 2 to 1.
             EXPECT_EQ(findTargetInfo(alpha->targetInfos(), "R&D <1>")->targetMultiplicity, 1);
         }},
        {"unselecting again removes it", [&] { facade->targetUnselected("R&D <1>"); },
         [&] {
             EXPECT_EQ(countOf(*alpha, "R&D <1>"), 0);
             EXPECT_EQ(key("targetCount").toInt(), 2);
         }},
        {"an unknown chart changes nothing", [&] { facade->targetSelected("Nobody"); },
         [&] {
             EXPECT_EQ(alpha->targetInfos().size(), 2);
         }},
        {"the next target for a drop", [&] { answer = facade->selectNextTarget4Drop(); },
         [&] {
             EXPECT_TRUE(answer);
             EXPECT_EQ(alpha->getCurrentTargetIndex(), 1);
             EXPECT_EQ(key("previousTargetIcon"), "image://targets/current/0/ColorChecker24");
             // The path holds the target's index and its name as a URL, so the space in "Gray
             // Scale" becomes %20. The previous icon is that of index 0, which the job has just
             // left.
             EXPECT_EQ(key("currentTargetIcon"), "image://targets/current/1/Gray%20Scale");
             EXPECT_EQ(key("currentTarget").toInt(), 1);
         }},
        {"no next target after the last", [&] { answer = facade->selectNextTarget4Drop(); },
         [&] {
             EXPECT_FALSE(answer);
             // The job stays on index 1, the last of its two targets; the search does not wrap
             // round to the first.
             EXPECT_EQ(alpha->getCurrentTargetIndex(), 1);
         }},
        {"a job without tints answers transparent", [] {},
         [&] {
             EXPECT_EQ(facade->getTargetTint("Alpha", 0), "transparent");
             EXPECT_EQ(facade->getTargetTint("Alpha", 1), "transparent");
             // The slot answers "transparent" where the published key is empty, so the two are not
             // interchangeable.
             EXPECT_EQ(key("currentTint"), "");
         }},
        {"with two lights target 0 is blue and its clone yellow",
         [&] {
             facade->expertParamChanged("cameraIlluminant", "D65 + Std. Illuminant A", false);
             facade->refreshCurrentJob4UI();
         },
         [&] {
             // A second light gives both targets a clone placed right after it: 2 become 4, with
             // target 0 and its clone at 0 and 1.
             ASSERT_EQ(alpha->targetInfos().size(), 4);
             EXPECT_EQ(facade->getTargetTint("Alpha", 0), "blue");
             EXPECT_EQ(facade->getTargetTint("Alpha", 1), "yellow");
             // With four targets the valid indexes are 0 to 3, so 4 is the first one past the end.
             // A negative index, a job with one light and an unknown job get the same answer.
             EXPECT_EQ(facade->getTargetTint("Alpha", 4), "transparent");
             EXPECT_EQ(facade->getTargetTint("Alpha", -1), "transparent");
             EXPECT_EQ(facade->getTargetTint("Beta", 0), "transparent");
             EXPECT_EQ(facade->getTargetTint("Nobody", 0), "transparent");
             EXPECT_EQ(key("previousTint"), "blue");
         }},
        {"a shot for profiling is lit by the target's light",
         [&] { facade->selectTarget4Profiling(0); },
         [&] {
             // No earlier row asks for a profiling load, so this is the first entry. The later
             // rows check that the size stays 1.
             ASSERT_EQ(view->loads.size(), 1u);
             EXPECT_EQ(view->loads[0], std::make_pair(raw, 3));
         }},
        {"an index out of range is ignored",
         [&] {
             // 9 lies beyond the four targets. Target 0 holds one shot, so -1 and 1 are the
             // nearest indexes on either side of the valid 0.
             facade->selectTarget4Profiling(9);
             facade->loadShot4Profiling(-1);
             facade->loadShot4Profiling(1);
         },
         [&] {
             EXPECT_EQ(view->loads.size(), 1u);
             EXPECT_EQ(alpha->getCurrentTargetIndex(), 0);
         }},
        {"a new job shows no target picture or tint of the job before",
         [&] {
             // Makes sure there is something to clear; with empty keys beforehand the check below
             // would prove nothing.
             ASSERT_FALSE(key("currentTargetIcon").isEmpty());
             ASSERT_FALSE(key("currentTint").isEmpty());
             facade->setCurrentJob("New", "new job", true);
         },
         [&] {
             for (const char* name : {"previousTargetIcon", "currentTargetIcon", "previousTint",
                                      "currentTint"})
                 EXPECT_EQ(key(name), "") << name;
             EXPECT_EQ(key("currentTarget").toInt(), 0);
         }},
        {"without a current job other slots work on the fallback job",
         [&] {
             // After "New" was asked for there is no current job, so the chart and the shot go to
             // a job the facade keeps for this case.
             facade->targetSelected("Gray Scale");
             facade->dropShot(raw);
         },
         [&] {
             EXPECT_EQ(facade->getCurrentJob(), nullptr);
             // The fallback job starts without targets, so the one chart makes 1 and nothing of
             // "Alpha" is counted.
             EXPECT_EQ(key("targetCount").toInt(), 1);
             // The raw shot of the first row and the one dropped here; the refused pictures in
             // between were not shown.
             EXPECT_EQ(view->shown.size(), 2);
         }},
        {"but loading a shot for profiling does nothing", [&] { facade->loadShot4Profiling(0); },
         [&] { EXPECT_EQ(view->loads.size(), 1u); }},
        {"a chart is shot at most as often as a profiling run holds",
         [&] {
             // The chart is already there once, so this asks for four more than the limit; the
             // surplus selections have to be ignored.
             for (int i = 0; i < zv_targetInfo::kMaxMultiplicity + 3; ++i)
                 facade->targetSelected("Gray Scale");
         },
         [&] { EXPECT_EQ(key("targetCount").toInt(), zv_targetInfo::kMaxMultiplicity); }},
    };
    // The trace names the row in a failure, since the checks themselves run inside lambdas.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        c.check();
    }
}

// Choosing a target for profiling tells the screens which one is chosen, so NEXT on the grid
// walks the targets from there; an index the job lacks leaves the first target chosen.
TEST_F(FacadeTargetsTest, TargetChosenForProfilingIsPublished) {
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->targetInfos().size(), 2);
    // A shot for each target, dropped as the screens drop them: the job stands on its last one.
    facade->dropShot(shotNamed("first.dng"));
    // Without this step both shots would land on target 0 and the table could not tell the targets
    // apart by their pictures.
    ASSERT_TRUE(facade->selectNextTarget4Drop());
    facade->dropShot(shotNamed("second.dng"));
    ASSERT_EQ(key("currentTarget").toInt(), 1);
    struct Case {
        int chosen;
        int expected;
        const char* shownShot;
    };
    // The order matters: the refused indexes -1 and 2 come after target 1, so the picture stays
    // "second.dng" while the chosen index falls back to 0. With two targets, 2 is the first index
    // past the end.
    const Case cases[] = {{0, 0, "first.dng"}, {1, 1, "second.dng"}, {-1, 0, "second.dng"},
                          {2, 0, "second.dng"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        facade->selectTarget4Profiling(c.chosen);
        EXPECT_EQ(alpha->getCurrentTargetIndex(), c.expected);
        // The job's own index and the one the screens read have to agree, also after a refused
        // index.
        EXPECT_EQ(key("currentTarget"), QString::number(c.expected));
        EXPECT_TRUE(view->shot().endsWith(QLatin1String(c.shownShot)))
            << view->shot().toStdString();
    }
}

// Opening a job gives the charts the job's reference files; a job whose file is gone hands over
// the reference data it embeds.
TEST_F(FacadeTargetsTest, OpenedJobLendsItsReferences) {
    const QString reference = QString::fromStdString(files.file("studio.cgats"));
    // Not a complete reference: opening a job passes the text on without counting patches, so a
    // line to recognise is enough.
    ASSERT_TRUE(writeFile(reference, "CGATS.17\nNUMBER_OF_FIELDS 7\n"));
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    // Two separate objects: held belongs to the job, chart to the facade's list of the folder. The
    // test writes to the first and expects the refresh to carry it over to the second.
    zv_targetInfo* held = findTargetInfo(alpha->targetInfos(), "ColorChecker24");
    const zv_targetInfo* chart = facade->findFacadeTarget("ColorChecker24");
    struct Case {
        const char* what;
        QString path;
        QString data;
        const char* name;
        const char* expectedData;
    };
    // The field count tells the sources apart: 7 stands in the file, 9 in the embedded data. In
    // the first row both sources exist and the file has to win.
    const Case cases[] = {
        {"a readable file is read", reference, "embedded", "studio.cgats", "NUMBER_OF_FIELDS 7"},
        {"a file that is gone: the embedded data", "/nonexistent/velmorix/gone.cgats",
         "NUMBER_OF_FIELDS 9", "gone.cgats", "NUMBER_OF_FIELDS 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held->referenceFilePath = c.path;
        held->referenceName = QFileInfo(c.path).fileName();
        held->referenceData = c.data;
        facade->refreshCurrentJob4UI();
        EXPECT_EQ(chart->referenceName, c.name);
        EXPECT_TRUE(chart->referenceData.contains(c.expectedData))
            << chart->referenceData.toStdString();
        EXPECT_TRUE(facade->allTargets.value("xml").toString().contains(c.name));
    }
    // "Alpha" has no target of this chart, so the reference named in the chart's own file stays.
    EXPECT_EQ(facade->findFacadeTarget("R&D <1>")->referenceName, "maker.cgats");
}

// Reading a job again publishes the charts it holds in its file.
TEST_F(FacadeTargetsTest, ReloadedJobSelectsItsCharts) {
    open("Alpha");
    facade->targetUnselected("ColorChecker24");
    facade->refreshCurrentJob4UI();
    EXPECT_EQ(facade->allTargets.value("xml").toString().count("selected='true'"), 1);
    // Only "Gray Scale" is still selected, the second chart of the folder. The change was made in
    // memory and not saved, which is why reading the job file brings back both charts.
    EXPECT_EQ(facade->allTargets.value("firstSelectedIndex").toInt(), 1);
    facade->reloadJob("Alpha");
    const QString text = facade->allTargets.value("xml").toString();
    EXPECT_EQ(text.count("selected='true'"), 2);
    EXPECT_EQ(facade->allTargets.value("firstSelectedIndex").toInt(), 0);
}

// The chosen reference reaches the chart of the folder and every target of that name in the
// job, clones included.
TEST_F(FacadeTargetsTest, ReferenceFileReachesClones) {
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    // "Alpha" already has this chart, so selecting it adds a clone.
    facade->targetSelected("ColorChecker24");
    ASSERT_EQ(countOf(*alpha, "ColorChecker24"), 2);
    // The blank in the name is encoded in the URL passed below, so the path check also shows that
    // the URL is decoded.
    const QString reference = QString::fromStdString(files.file("new reference.cgats"));
    ASSERT_TRUE(QFile::copy(VELMOR_FIXTURE_DIR "/colorchecker24_reference_lab.cgats", reference));
    facade->changeTargetReferenceFile("ColorChecker24", QUrl::fromLocalFile(reference).toString());
    // The job's two entries; the loop adds the facade's own chart, so three objects are compared.
    const zv_targetInfoList held = filterTargetInfosByName(alpha->targetInfos(), "ColorChecker24");
    for (const zv_targetInfo* target :
         held + zv_targetInfoList{facade->findFacadeTarget("ColorChecker24")}) {
        EXPECT_EQ(target->referenceName, "new reference.cgats");
        EXPECT_EQ(target->referenceFilePath, reference);
        // The data itself has to arrive with the name and path, as the job hands it over when the
        // file is gone.
        EXPECT_TRUE(target->referenceData.contains("NUMBER_OF_SETS\t24"));
    }
    EXPECT_TRUE(held[1]->isClone);
    EXPECT_TRUE(facade->allTargets.value("xml").toString().contains("new reference.cgats"));
    EXPECT_TRUE(alert("Warning").isEmpty());
}

// A file that does not hold the chart's patches is refused with the reason; the chart and the
// job's targets keep the reference they had.
TEST_F(FacadeTargetsTest, ReferenceThatIsNoneIsRefused) {
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    QFile fixture(VELMOR_FIXTURE_DIR "/colorchecker24_reference_lab.cgats");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    QByteArray fewer = good;
    // The announced count and the rows are cut together. The file then agrees with itself at 23
    // sets and can be refused only against the chart's 24.
    fewer.replace("NUMBER_OF_SETS\t24", "NUMBER_OF_SETS\t23");
    const int lastSet = fewer.indexOf("24\tD6");
    // Takes the last END_DATA, because the keyword END_DATA_FORMAT begins with the same letters
    // and stands earlier in a CGATS file.
    fewer.remove(lastSet, fewer.lastIndexOf("END_DATA") - lastSet);
    QByteArray colourless = good;
    // Renames the three Lab columns and leaves the 24 rows as they are, so the count is right and
    // only the colours are missing.
    colourless.replace("LAB_L\tLAB_A\tLAB_B", "DENS_C\tDENS_M\tDENS_Y");
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"a text of sources", "Sources of the reference files: the chart makers' notes.\n",
         "no chart data"},
        {"a data block of another chart", fewer, "it holds 23 patches, the chart 24"},
        {"data without colours", colourless, "no reference colours"},
    };
    const zv_targetInfo* chart = facade->findFacadeTarget("ColorChecker24");
    const zv_targetInfo* held = findTargetInfo(alpha->targetInfos(), "ColorChecker24");
    // Copies of the texts, while chart and held are read again after each attempt.
    const QString nameBefore = chart->referenceName;
    const QString dataBefore = held->referenceData;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QString::fromStdString(files.file("SOURCES.txt"));
        QFile::remove(path);
        ASSERT_TRUE(writeFile(path, c.bytes));
        // Empties the alert, so that a warning left by the row before cannot pass for this one's.
        facade->alertWarning(QString(), QString());
        facade->changeTargetReferenceFile("ColorChecker24", QUrl::fromLocalFile(path).toString());
        const QString said = key("alertWarningMessage");
        EXPECT_EQ(alert("Warning"), "Reference file");
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        // The message names the file without its folder, and the chart it was meant for.
        EXPECT_TRUE(said.contains("\"SOURCES.txt\" is not a reference of ColorChecker24"))
            << said.toStdString();
        // A refusal has to come before anything is stored, in the folder's chart as well as in the
        // job's target.
        EXPECT_EQ(chart->referenceName, nameBefore);
        EXPECT_EQ(held->referenceData, dataBefore);
        EXPECT_FALSE(facade->allTargets.value("xml").toString().contains("SOURCES.txt"));
    }
}

// Names with "&" and "<" are escaped: the text is well-formed XML and reads back as given.
TEST_F(FacadeTargetsTest, AllTargetsXmlPassesXmllint) {
    open("Alpha");
    facade->targetSelected("R&D <1>");
    const QString text = facade->makeAllTargetsUIXMLString();
    EXPECT_TRUE(text.startsWith("<?xml version='1.0' encoding='UTF-8'?>\n<targets>\n"));
    const QString path = QString::fromStdString(files.file("targets.xml"));
    ASSERT_TRUE(writeFile(path, text.toUtf8()));
    EXPECT_TRUE(xmllintAccepts(path)) << text.toStdString();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomNodeList entries = document.documentElement().elementsByTagName("target");
    // One entry per chart of the folder, in name order, so the chart with the special characters
    // is the last.
    ASSERT_EQ(entries.size(), 3);
    const QDomElement last = entries.at(2).toElement();
    EXPECT_EQ(last.firstChildElement("name").text(), "R&D <1>");
    EXPECT_EQ(last.attribute("selected"), "true");
    // Counted from 0 here, unlike the index of a shot in the published list of shots.
    EXPECT_EQ(last.firstChildElement("index").text(), "2");
    EXPECT_TRUE(entries.at(0).toElement().hasAttribute("selected"));
    // With a single light the targets have no tint, and the element is there but empty.
    EXPECT_EQ(document.documentElement().elementsByTagName("targetTint").at(0).toElement().text(),
              "");
}

// A chart image named on the command line is dropped into the named job.
TEST_F(FacadeTargetsTest, CommandLineDropsItsShot) {
    // The first entry stands for the program itself, as in argv. The arguments have to be set
    // before they are processed.
    facade->setCommandLine({"velmorix", "-chartImage", shot, "-jobName", "Beta"});
    facade->processCommandLineArgs();
    auto* beta = qobject_cast<zv_Job*>(facade->getCurrentJob());
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->getDisplayName(), "Beta");
    EXPECT_EQ(shotsOf(*beta, 0), QStringList{shot});
    EXPECT_EQ(view->shown, QStringList{shot});
    // The decode goes on after the call returns. The width stays 0 until an image is there, so
    // waiting for it proves that the file was read.
    ASSERT_TRUE(waitForEvent([&] { return beta->getChartRawImage().width() > 0; }));
}

// The dialogue that chooses a shot opens on the folder of the file chosen last (kept over a
// restart), else on the pictures folder, else on the home folder; never on the working folder.
TEST_F(FacadeTargetsTest, ShotDialogueStartsWhereShotsAre) {
    open("Alpha");
    const QString home = QDir::homePath();
    const QString pictures = home + "/Pictures";
    const QString chosen = home + "/shoot 1";
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Asks the facade afresh at each step, so a folder made or removed in between counts at once.
    const auto startsIn = [&] { return facade->shotFolder().toLocalFile(); };
    // The steps build on each other. One folder is remembered, not a history: once "other" is
    // removed the answer is the pictures folder and not the earlier "shoot 1". Destroying the
    // settings object in between shows that the folder was stored and not just held in memory.
    const struct {
        const char* step;
        std::function<void()> act;
        QString folder;
    } cases[] = {
        {"no pictures folder", [] {}, home},
        {"a pictures folder", [&] { QDir().mkpath(pictures); }, pictures},
        {"a shot chosen", [&] { facade->dropShot(QUrl::fromLocalFile(chosen + "/a.dng").toString()); },
         chosen},
        {"a picture refused there too",
         [&] {
             // The folder has to exist to be offered, but the picture in it is not written: a
             // refused drop still moves the dialogue there.
             QDir().mkpath(home + "/other");
             facade->dropShot(home + "/other/b.jpg");
         },
         home + "/other"},
        {"the settings read again", [] { zv_Settings::destroy(); }, home + "/other"},
        {"that folder removed", [&] { QDir(home + "/other").removeRecursively(); }, pictures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        c.act();
        EXPECT_EQ(startsIn(), c.folder);
    }
}

// Camera raw files are taken whatever their case; pictures, profiles and texts are refused with
// a warning that names them.
TEST_F(FacadeTargetsTest, DropShotEndings) {
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    const struct {
        const char* fileName;
        bool asUrl; // dropped as the screens drop it, else given as a path
        bool taken;
    } cases[] = {
        {"a.CR2", true, true},   {"b.dng", false, true},   {"c.NEF", true, true},
        {"d.TIF", true, false},  {"e.jpeg", false, false}, {"f.png", true, false},
        {"g.txt", false, false}, {"h.icc", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        // The content is the same raw shot in all rows, so the ending alone decides.
        const QString path = shotNamed(c.fileName);
        // The target collects the shots of the rows before, so the check compares with the count
        // just before the drop: "c.NEF" goes from 2 to 3, "d.TIF" leaves it at 3.
        const int before = shotsOf(*alpha, 0).size();
        facade->alertWarning(QString(), QString());
        facade->dropShot(c.asUrl ? QUrl::fromLocalFile(path).toString() : path);
        EXPECT_EQ(shotsOf(*alpha, 0).size(), before + (c.taken ? 1 : 0));
        EXPECT_EQ(shotsOf(*alpha, 0).contains(path), c.taken);
        EXPECT_EQ(view->shown.contains(path), c.taken);
        EXPECT_EQ(alert("Warning").isEmpty(), c.taken);
        // The message was emptied before the drop, so a shot that is taken must leave it without
        // the path.
        EXPECT_EQ(key("alertWarningMessage").contains(path), !c.taken);
    }
}

// The item shows the shot just dropped, not the target's first one, and the job decodes it.
TEST_F(FacadeTargetsTest, DroppedShotIsShownAndDecoded) {
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    const QString first = shotNamed("first.dng");
    facade->dropShot(first);
    QSignalSpy loaded(alpha, &zv_JobIF::chartImageLoaded);
    const QString second = QString::fromStdString(files.file("second.dng"));
    // A different size from the first shot, so the width tells which of the two was decoded.
    ASSERT_TRUE(writeShot(second.toStdString(), "Testcam", "Testcam T1", 300, 200));
    facade->dropShot(second);
    EXPECT_EQ(shotsOf(*alpha, 0), (QStringList{first, second}));
    EXPECT_EQ(view->shown, (QStringList{first, second}));
    // Shots are counted from 1 in this text, so the second of the list has index 2.
    EXPECT_TRUE(key("currentTargetShots").contains("<shot current='true'>\n<index>2</index>"))
        << key("currentTargetShots").toStdString();
    // Both drops may still be decoding here. Waiting for 300 and not just for some width keeps the
    // 600 wide first shot from satisfying the test.
    ASSERT_TRUE(waitForEvent([&] { return alpha->getChartRawImage().width() == 300; }));
    EXPECT_EQ(alpha->getChartImagePaths().value(0), second);
    EXPECT_TRUE(alert("Warning").isEmpty());
}

// Files that are no shots, a target that does not exist and references that are no files give
// a clear answer and change nothing.
TEST_F(FacadeTargetsTest, BadInputsChangeNothing) {
    zv_Job* alpha = open("Alpha");
    ASSERT_NE(alpha, nullptr);
    const QString garbage = QString::fromStdString(files.file("garbage.cr2"));
    QByteArray bytes(64 * 1024, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(12345);
    // fillRange counts in 32-bit words: 65536 bytes make 16384 of them.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    ASSERT_TRUE(writeFile(garbage, bytes));
    const QString referenceBefore = facade->findFacadeTarget("ColorChecker24")->referenceFilePath;
    // Collects the diagnostics; the loop empties it before a row acts, so a text found there
    // belongs to that row.
    MessageLog log;
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* alertKind; // the alert the user sees; null: a diagnostic only
        const char* diagnostic;
        QStringList shown; // by the chart image item afterwards
    };
    // The rows share one job and recorder. From the random bytes on, the list of shown files keeps
    // that one entry, which proves that the later rows show nothing more.
    const Case cases[] = {
        {"a dropped path that is missing",
         [&] { facade->dropShot(files.path().c_str() + QString("/missing.CR2")); },
         "Warning",
         "no readable file",
         {}},
        {"a picture that is no camera raw file",
         [&] { facade->dropShot(shotNamed("photo.jpg")); },
         "Warning",
         "not a camera raw file",
         {}},
        {"a dropped URL that is no local file",
         [&] { facade->dropShot("https://example.com/IMG_0002.CR2"); },
         "Warning",
         "no readable file",
         {}},
        {"a folder named like a shot",
         [&] {
             // The ending is that of a raw file, so it takes a look at the disk to refuse this
             // one.
             QDir().mkpath(QString::fromStdString(files.file("folder.dng")));
             facade->dropShot(QString::fromStdString(files.file("folder.dng")));
         },
         "Warning",
         "no readable file",
         {}},
        {"random bytes named .cr2",
         [&] {
             // Connected before the drop, so the signal cannot be missed. The row waits for it
             // because the file passes the check of its name and fails only when it is decoded.
             QSignalSpy loaded(alpha, &zv_JobIF::chartImageLoaded);
             facade->dropShot(garbage);
             EXPECT_TRUE(waitForEvent([&] { return !loaded.isEmpty(); }));
             // The signal's first argument tells whether the load succeeded.
             EXPECT_FALSE(loaded.value(0).value(0).toBool());
         },
         nullptr, // the bound image item alerts, not the facade
         "could not be loaded",
         {garbage}},
        {"a drop while the target index is invalid",
         [&] {
             // "Alpha" has two targets, so 5 points at none. The shot itself is good, which leaves
             // the index as the reason for refusing; it goes back to 0 for the rows that follow.
             alpha->setCurrentTargetIndex(5);
             facade->dropShot(shot);
             alpha->setCurrentTargetIndex(0);
         },
         "Warning", // every drop is answered
         "is not taken",
         {garbage}},
        {"a reference URL that is no file",
         [&] { facade->changeTargetReferenceFile("ColorChecker24", "http://example.com/r.cgats"); },
         "Warning",
         "no readable reference file",
         {garbage}},
        {"a reference file that is missing",
         [&] {
             facade->changeTargetReferenceFile("ColorChecker24",
                                               "file:///nonexistent/velmorix/r.cgats");
         },
         "Warning",
         "no readable reference file",
         {garbage}},
        {"a reference that is a folder",
         [&] {
             // The path exists, so a test for existence alone would let it through.
             facade->changeTargetReferenceFile(
                 "ColorChecker24", QUrl::fromLocalFile(files.path().c_str()).toString());
         },
         "Warning",
         "no readable reference file",
         {garbage}},
        {"the reference of an unknown chart",
         [&] { facade->changeTargetReferenceFile("Nobody", QUrl::fromLocalFile(shot).toString()); },
         nullptr,
         "no target",
         {garbage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        facade->alertWarning(QString(), QString());
        log.clear();
        c.act();
        // The alert has to be empty exactly in the rows that name no kind, so an alert too many
        // fails as well as one that is missing.
        EXPECT_EQ(alert("Warning").isEmpty(), c.alertKind == nullptr);
        EXPECT_FALSE(log.containing(c.diagnostic).isEmpty()) << log.text().toStdString();
        // Also holds after the random bytes: the item was shown that file, yet the target must not
        // keep a shot that did not decode.
        EXPECT_TRUE(shotsOf(*alpha, 0).isEmpty());
        EXPECT_TRUE(shotsOf(*alpha, 1).isEmpty());
        EXPECT_FALSE(key("currentTargetShots").contains("<path>"));
        EXPECT_EQ(facade->findFacadeTarget("ColorChecker24")->referenceFilePath, referenceBefore);
        EXPECT_EQ(view->shown, c.shown);
    }
    // After the whole table no row has left a decoded image in the job.
    EXPECT_EQ(alpha->getChartRawImage().width(), 0);
}

} // namespace
