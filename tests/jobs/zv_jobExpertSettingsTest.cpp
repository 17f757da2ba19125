/*
 * Runs GoogleTest cases against the object that holds a job's expert settings, from its defaults
 * through reading, changing and locking to its two XML outputs. Values enter either as an XML
 * block, which readBlock parses, or by screen id through applyProfileTypeICCRule, whose flag makes
 * the change temporary or committed. Getters then turn the current text into a code, while the
 * export and the screen text write it out again. Each test builds its own settings objects, so the
 * tests depend on no order among themselves, though steps inside a test often build on earlier
 * ones.
 */
#include "zv_jobExpertSettings.h"
#include "JobsTestSupport.h"

#include <QRegularExpression>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Built from the code point so that the value doesn't depend on how the compiler reads this source
// file. In UTF-8 it is the byte pair CE 94 that the golden text below spells out.
const QString kDelta = QString(QChar(0x0394));

// The lines go in unescaped, so a caller must pass well-formed XML with characters such as &
// already written as entities.
QString blockOf(const QString& lines) {
    return "<ExpertSettings>" + lines + "</ExpertSettings>";
}

// The document is a local here so that it stays alive until readFromXML has finished with the
// parsed block. Existing content of settings is kept, which lets a test read over earlier changes.
void readBlock(zv_jobExpertSettings& settings, const QString& block) {
    QDomDocument document;
    settings.readFromXML(parsedBlock(block, document));
}

// The (group, uiId) pairs of a text for the screens, in order.
std::vector<std::pair<QString, QString>> uiEntries(const QString& text) {
    std::vector<std::pair<QString, QString>> entries;
    // Matches an opening item tag directly followed by its name, so any whitespace between the two
    // would hide an entry. Closing tags don't match because of their slash. For
    // <itemIcc><name>observer</name> the captures are itemIcc and observer.
    const QRegularExpression entry("<(item\\w+)><name>([^<]*)</name>");
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        entries.emplace_back(match.captured(1), match.captured(2));
    }
    return entries;
}

} // namespace

// Pins the order, the tabs and the rule that the locked attribute is written for locked parameters
// and left out for the others.
TEST(zv_jobExpertSettings, DefaultBlockIsTheEightLinesInKeyOrder) {
    const zv_jobExpertSettings settings;
    // The literal is split after \x94 because E is a hex digit: joined together, the escape would
    // swallow it and no longer mean the second byte of the delta.
    const std::string golden =
        "\t<ExpertSettings>\n"
        "\t\t<ExpertExposureOffset>None</ExpertExposureOffset>\n"
        "\t\t<ExpertIlluminantCamera locked='true'>As Shot</ExpertIlluminantCamera>\n"
        "\t\t<ExpertIlluminantICC>CIE_D50</ExpertIlluminantICC>\n"
        "\t\t<ExpertObserver>2-Degree</ExpertObserver>\n"
        "\t\t<ExpertProfileOptimization>\xCE\x94"
        "E 2000</ExpertProfileOptimization>\n"
        "\t\t<ExpertProfileTypeCamera locked='true'>Art Repro / "
        "Archival</ExpertProfileTypeCamera>\n"
        "\t\t<ExpertProfileTypeICC>Art Repro / Archival</ExpertProfileTypeICC>\n"
        "\t\t<ExpertWhitePoint locked='true'>None</ExpertWhitePoint>\n"
        "\t</ExpertSettings>\n";
    EXPECT_EQ(settings.makeExportXMLString().toUtf8().toStdString(), golden);
    expectXmllintAccepts(settings.makeExportXMLString(), false);
}

// Runs each text through both ways of setting it on a fresh object. A temporary value must win in
// the getter yet stay out of the export, and clearing it must bring the committed code back.
TEST(zv_jobExpertSettings, EveryTextMapsToItsCodeWhileTemporaryAndWhenCommitted) {
    struct Case {
        const char* uiId;
        QString text;
        // A double lets the integer codes and the exposure offsets share one table. Small integers
        // and halves are exact in it, so plain equality is enough.
        double code;
    };
    using Code = std::function<double(const zv_jobExpertSettings&)>;
    // Texts are matched exactly, including case: "photography" gives 0 where "Photography" gives
    // 1. The same text can differ by parameter, as "Repro+" is 4 for the camera but 0 for ICC.
    // Unlisted texts fall back to 0, except for the optimization, where "dE 76" gives 2. The
    // offset isn't a plain number conversion either, since "3" yields 0.0.
    const std::vector<std::pair<Code, std::vector<Case>>> tables = {
        {[](const zv_jobExpertSettings& s) { return s.getCameraProfileTypeEnum(); },
         {{"profileTypeCamera", "Art Repro / Archival", 0},
          {"profileTypeCamera", "Repro+", 4},
          {"profileTypeCamera", "Photography", 1},
          {"profileTypeCamera", "photography", 0},
          {"profileTypeCamera", "Scanner", 0}}},
        {[](const zv_jobExpertSettings& s) { return s.getICCProfileTypeEnum(); },
         {{"profileTypeICC", "Art Repro / Archival", 0},
          {"profileTypeICC", "Photography", 1},
          {"profileTypeICC", "Scanner", 3},
          {"profileTypeICC", "Grayscale", 10},
          {"profileTypeICC", "Repro+", 0}}},
        {[](const zv_jobExpertSettings& s) { return s.getOptimizationEnum(); },
         {{"profileOptimization", kDelta + "E 76", 0},
          {"profileOptimization", kDelta + "E 94", 1},
          {"profileOptimization", kDelta + "E 2000", 2},
          {"profileOptimization", kDelta + "E 2000L", 3},
          {"profileOptimization", "dE 76", 2}}},
        {[](const zv_jobExpertSettings& s) { return s.getCameraIlluminantEnum(); },
         {{"cameraIlluminant", "As Shot", 0},
          {"cameraIlluminant", "D65 + Std. Illuminant A", 1},
          {"cameraIlluminant", "D65", 0}}},
        {[](const zv_jobExpertSettings& s) { return s.getICCIlluminantEnum(); },
         {{"ICCIlluminant", "D50", 1},      {"ICCIlluminant", "CIE_A", 2},
          {"ICCIlluminant", "CIE_B", 19},   {"ICCIlluminant", "CIE_C", 20},
          {"ICCIlluminant", "CIE_D50", 1},  {"ICCIlluminant", "CIE_D55", 17},
          {"ICCIlluminant", "CIE_D65", 3},  {"ICCIlluminant", "CIE_D75", 18},
          {"ICCIlluminant", "CIE_E", 16},   {"ICCIlluminant", "CIE_F1", 4},
          {"ICCIlluminant", "CIE_F2", 5},   {"ICCIlluminant", "CIE_F3", 6},
          {"ICCIlluminant", "CIE_F4", 7},   {"ICCIlluminant", "CIE_F5", 8},
          {"ICCIlluminant", "CIE_F6", 9},   {"ICCIlluminant", "CIE_F7", 10},
          {"ICCIlluminant", "CIE_F8", 11},  {"ICCIlluminant", "CIE_F9", 12},
          {"ICCIlluminant", "CIE_F10", 13}, {"ICCIlluminant", "CIE_F11", 14},
          {"ICCIlluminant", "CIE_F12", 15}, {"ICCIlluminant", "CIE_FL3_1", 0},
          {"ICCIlluminant", "CIE_HP1", 0},  {"ICCIlluminant", "My lamp.cie", 0}}},
        {[](const zv_jobExpertSettings& s) { return s.getExposureOffsetValue(); },
         {{"exposureOffset", "None", 0.0},
          {"exposureOffset", "0.5", 0.5},
          {"exposureOffset", "1", 1.0},
          {"exposureOffset", "1.5", 1.5},
          {"exposureOffset", "2", 2.0},
          {"exposureOffset", "3", 0.0}}},
        {[](const zv_jobExpertSettings& s) { return s.getObserverEnum(); },
         {{"observer", "2-Degree", 0}, {"observer", "10-Degree", 1}, {"observer", "10", 0}}},
    };
    for (const auto& [code, cases] : tables) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.uiId) + " = " + c.text.toStdString());
            zv_jobExpertSettings settings;
            // Taken before any change, since the default code isn't 0 everywhere: the optimization
            // starts at 2 and the ICC illuminant at 1.
            const double committedCode = code(settings);
            const QString committedBlock = settings.makeExportXMLString();
            settings.applyProfileTypeICCRule(QString::fromLatin1(c.uiId), c.text, true);
            EXPECT_EQ(code(settings), c.code);
            // A temporary value must not leak into the block that gets stored with the job.
            EXPECT_EQ(settings.makeExportXMLString(), committedBlock);
            settings.clearTemporaries();
            EXPECT_EQ(code(settings), committedCode);
            // Committing comes after clearTemporaries, so the code checked next can't come from a
            // leftover temporary value.
            settings.applyProfileTypeICCRule(QString::fromLatin1(c.uiId), c.text, false);
            EXPECT_EQ(code(settings), c.code);
        }
    }
}

TEST(zv_jobExpertSettings, KeysWithoutParameterReadEmptyAndGiveTheirFallBacks) {
    zv_jobExpertSettings settings;
    // These elements carry real text, which must still not reach the getters because no parameter
    // stands behind their keys.
    readBlock(settings, blockOf("<ExpertConnectionSpace>Lab</ExpertConnectionSpace>"
                                "<ExpertGrayWeight>More</ExpertGrayWeight>"
                                "<ExpertProfileTypeC1>Photography</ExpertProfileTypeC1>"));
    for (const QString& text :
         {settings.getProfileTypeC1(), settings.getQualityControl(), settings.getShading(),
          settings.getBatchMode(), settings.getConnectionSpace(), settings.getGrayWeight()})
        EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(settings.isConnectionSpaceXYZ());
    EXPECT_EQ(settings.getGrayWeightEnum(), 0);
    // The code is 7 although the block says "Photography", so it comes from the fall-back for an
    // empty text. That 7 is also why the first of the two group checks below holds and the second
    // doesn't.
    EXPECT_EQ(settings.getC1ProfileTypeEnum(), 7);
    EXPECT_TRUE(settings.isC1ProfileType7Or8());
    EXPECT_FALSE(settings.isC1ProfileType6Or8Or9());
    EXPECT_FALSE(settings.getExtraFlag());
    EXPECT_FALSE(settings.isWhitePointAutoExposure());
    // An unknown key is a harmless lookup that gives an empty string. QString equality treats null
    // and empty alike, so either would pass.
    EXPECT_EQ(settings.getValue("ExpertNoSuchKey"), QString());
}

// Each row is read into fresh settings, so a value that stays put shows up as the default, such as
// "2-Degree" for the observer.
TEST(zv_jobExpertSettings, ReadingTheBlock) {
    struct Case {
        const char* what;
        QString lines;
        const char* key;
        QString value;
        bool locked;
    };
    QString unknown;
    // One arg call fills both markers, so the tags match, as in ExpertUnknown7. The known element
    // is put after all of these to show that unknown names don't stop the read.
    for (int i = 0; i < 1000; ++i)
        unknown += QString("<ExpertUnknown%1 locked='true'>x</ExpertUnknown%1>").arg(i);
    // A doubled element is ignored even when both copies agree, so neither first nor last wins. An
    // empty element is skipped whole, including its locked='true'. For parameters with a fixed
    // lock the attribute has no effect, whether absent or 'false'; for the others just the exact
    // text 'true' locks. A leading question mark in place of the delta is repaired, turning "?E
    // 94" into the real name.
    const Case cases[] = {
        {"value and lock", "<ExpertObserver locked='true'>10-Degree</ExpertObserver>",
         "ExpertObserver", "10-Degree", true},
        {"lockFixed keeps its lock", "<ExpertWhitePoint>Auto Exposure</ExpertWhitePoint>",
         "ExpertWhitePoint", "Auto Exposure", true},
        {"a lockFixed parameter ignores the attribute too",
         "<ExpertProfileTypeCamera locked='false'>Repro+</ExpertProfileTypeCamera>",
         "ExpertProfileTypeCamera", "Repro+", true},
        {"doubled element keeps the value",
         "<ExpertObserver>10-Degree</ExpertObserver><ExpertObserver>10-Degree</ExpertObserver>",
         "ExpertObserver", "2-Degree", false},
        {"empty element keeps the value", "<ExpertObserver locked='true'></ExpertObserver>",
         "ExpertObserver", "2-Degree", false},
        {"question mark repaired", "<ExpertProfileOptimization>?E 94</ExpertProfileOptimization>",
         "ExpertProfileOptimization", kDelta + "E 94", false},
        {"found anywhere below", "<Group><ExpertExposureOffset>1.5</ExpertExposureOffset></Group>",
         "ExpertExposureOffset", "1.5", false},
        {"locked other than true", "<ExpertIlluminantICC locked='yes'>CIE_A</ExpertIlluminantICC>",
         "ExpertIlluminantICC", "CIE_A", false},
        {"escaped text", "<ExpertIlluminantICC>R&amp;D &lt;1&gt; \xC3\xBC</ExpertIlluminantICC>",
         "ExpertIlluminantICC", QString::fromUtf8("R&D <1> \xC3\xBC"), false},
        {"1000 unknown elements",
         unknown + "<ExpertObserver locked='true'>10-Degree</ExpertObserver>", "ExpertObserver",
         "10-Degree", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zv_jobExpertSettings settings;
        readBlock(settings, blockOf(c.lines));
        const zv_expertParameter* p = settings.parameter(QString::fromLatin1(c.key));
        // Asserted rather than expected, since the pointer is dereferenced right after.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->value, c.value);
        EXPECT_EQ(p->locked, c.locked);
    }

    // The rows above look at stored texts one at a time; this reads several elements together and
    // checks that the getters see the results, including the repaired optimization.
    zv_jobExpertSettings settings;
    readBlock(settings, blockOf("<ExpertObserver locked='true'>10-Degree</ExpertObserver>"
                                "<ExpertWhitePoint>Auto Exposure</ExpertWhitePoint>"
                                "<ExpertProfileOptimization>?E 94</ExpertProfileOptimization>"));
    EXPECT_EQ(settings.getObserverEnum(), 1);
    EXPECT_TRUE(settings.isWhitePointAutoExposure());
    EXPECT_EQ(settings.getOptimizationEnum(), 1);
    // Eight parameter lines plus the opening and closing tags: reading replaces values and adds no
    // lines.
    EXPECT_EQ(settings.makeExportXMLString().count('\n'), 10);
}

TEST(zv_jobExpertSettings, ReadingLeavesTemporaryValuesAlone) {
    zv_jobExpertSettings settings;
    settings.applyProfileTypeICCRule("profileOptimization", kDelta + "E 76", true);
    readBlock(settings,
              blockOf("<ExpertProfileOptimization>" + kDelta + "E 94</ExpertProfileOptimization>"));
    // Still 0, the code of the temporary "E 76". The value read has gone in underneath and appears
    // as 1 once the temporary is cleared.
    EXPECT_EQ(settings.getOptimizationEnum(), 0);
    settings.clearTemporaries();
    EXPECT_EQ(settings.getOptimizationEnum(), 1);
}

TEST(zv_jobExpertSettings, ValuesWithSpecialCharactersRoundTripByteForByte) {
    zv_jobExpertSettings settings;
    // None of these is a known choice, so the setter must take free text. The last one is the
    // hardest: XML parsers fold a raw CR LF into a single LF, so the carriage return has to be
    // escaped on export to come back.
    const QString values[] = {QString::fromUtf8("R&D <lab> \xC3\xBC \xCE\x94"), "a>b & c",
                              QString::fromUtf8("Gr\xC3\xBCn & Blau"), "x\r\ny"};
    const char* uiIds[] = {"ICCIlluminant", "observer", "profileTypeICC", "exposureOffset"};
    // Pairs by index, so both arrays must keep the same length and order. Despite its name, the
    // method sets whichever parameter the id names.
    for (int i = 0; i < 4; ++i)
        settings.applyProfileTypeICCRule(uiIds[i], values[i], false);
    // Adds a locked attribute to the block, so the byte comparison after reading covers a changed
    // lock as well as the texts.
    settings.setLockedByUIId("observer", true);
    const QString block = settings.makeExportXMLString();
    expectXmllintAccepts(block, false);

    zv_jobExpertSettings read;
    readBlock(read, block);
    EXPECT_EQ(read.getIlluminantICC(), values[0]);
    EXPECT_EQ(read.getObserver(), values[1]);
    EXPECT_EQ(read.getProfileTypeICC(), values[2]);
    EXPECT_EQ(read.getExposureOffset(), values[3]);
    EXPECT_EQ(read.makeExportXMLString().toUtf8(), block.toUtf8());

    // The second argument must be true here, because it brings in the ICC illuminant, which holds
    // the first test value. The null kind selects no single group.
    const QString uiText = settings.makeUIXMLString(false, true, QString());
    expectXmllintAccepts(uiText, false);
    QDomDocument document;
    // The walk below needs a parsed document, so a failure has to end the test here.
    ASSERT_TRUE(document.setContent(uiText));
    QStringList parsedValues;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        parsedValues << e.firstChildElement("value").text();
    EXPECT_TRUE(parsedValues.contains(values[0]));
    EXPECT_TRUE(parsedValues.contains(values[3]));
}

// The kind picks the group: DCP gives itemCamera, ICC itemIcc and C1 itemC1, while an empty kind
// lists all three and repeats a shared parameter once per group. With trimLocked, the DCP list
// drops from four entries to two, as the camera profile type and illuminant are locked by default.
// The row with include set gains ICCIlluminant and observer.
TEST(zv_jobExpertSettings, ScreenTextSequences) {
    using Entries = std::vector<std::pair<QString, QString>>;
    struct Case {
        bool trimLocked;
        bool include;
        const char* kind;
        Entries expected;
    };
    const Case cases[] = {
        {false,
         false,
         "DCP",
         {{"itemCamera", "profileTypeCamera"},
          {"itemCamera", "profileOptimization"},
          {"itemCamera", "cameraIlluminant"},
          {"itemCamera", "exposureOffset"}}},
        {true,
         false,
         "DCP",
         {{"itemCamera", "profileOptimization"}, {"itemCamera", "exposureOffset"}}},
        {false,
         false,
         "ICC",
         {{"itemIcc", "profileTypeICC"},
          {"itemIcc", "profileOptimization"},
          {"itemIcc", "whitePoint"}}},
        {false, false, "C1", {{"itemC1", "profileOptimization"}}},
        {false,
         true,
         "",
         {{"itemCamera", "profileTypeCamera"},
          {"itemIcc", "profileTypeICC"},
          {"itemCamera", "profileOptimization"},
          {"itemC1", "profileOptimization"},
          {"itemIcc", "profileOptimization"},
          {"itemCamera", "ICCIlluminant"},
          {"itemC1", "ICCIlluminant"},
          {"itemIcc", "ICCIlluminant"},
          {"itemCamera", "observer"},
          {"itemC1", "observer"},
          {"itemIcc", "observer"},
          {"itemIcc", "whitePoint"},
          {"itemCamera", "cameraIlluminant"},
          {"itemCamera", "exposureOffset"}}},
    };
    const zv_jobExpertSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.trimLocked ? " trimLocked" : "") +
                     (c.include ? " include" : ""));
        const QString text = settings.makeUIXMLString(c.trimLocked, c.include, c.kind);
        // Vector equality also checks order, so moving an entry fails as surely as losing one.
        EXPECT_EQ(uiEntries(text), c.expected);
        EXPECT_TRUE(text.startsWith("<expertSettings>\n"));
        EXPECT_TRUE(text.endsWith("</expertSettings>\n"));
        expectXmllintAccepts(text, false);
    }
    // Pins the inner layout that uiEntries skips: value, then locked, then lockFixed, with no
    // whitespace between neighbouring items. The pair shows an unlocked parameter beside one whose
    // lock is fixed.
    EXPECT_TRUE(settings.makeUIXMLString(false, false, "DCP")
                    .contains("<itemCamera><name>profileOptimization</name><value>" + kDelta +
                              "E 2000</value><locked>false</locked><lockFixed>false</lockFixed>"
                              "</itemCamera><itemCamera><name>cameraIlluminant</name><value>As "
                              "Shot</value><locked>true</locked><lockFixed>true</lockFixed>"
                              "</itemCamera>"));
}

// The steps act on one object and add up, so each row's expectations hold just after all rows
// above it. Reordering rows would change the results.
TEST(zv_jobExpertSettings, LockAggregates) {
    zv_jobExpertSettings settings;
    struct Step {
        const char* lockUIId;
        bool locked;
        bool all;        // isAllLocked(false, false, false, false)
        bool iccOnly;    // isAllLocked(true, true, false, false)
        bool noKind;     // isAllLocked(true, true, true, false)
        bool withIllObs; // isAllLocked(false, false, false, true)
        bool lockedAll, lockedC1Icc, lockedIcc, lockedCamera, lockedC1;
    };
    // With the first three flags set the answer is true even for the defaults, as nothing is left
    // to check. The fourth flag brings in the illuminant and observer: it stays false after the
    // illuminant alone and turns true with the observer. The final row unlocks the exposure
    // offset, which clears the camera results but leaves isAllLockedAll true, so that method
    // doesn't count the offset.
    const Step steps[] = {
        {nullptr, false, false, false, true, false, false, false, false, false, false},
        {"exposureOffset", true, false, false, true, false, false, false, false, false, false},
        {"profileTypeICC", true, false, false, true, false, false, false, false, false, false},
        {"profileOptimization", true, true, true, true, false, false, false, false, false, false},
        {"ICCIlluminant", true, true, true, true, false, false, false, false, false, false},
        {"observer", true, true, true, true, true, true, true, true, true, true},
        {"whitePoint", false, true, true, true, true, true, true, true, true, true},
        {"exposureOffset", false, false, true, true, false, true, true, true, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.lockUIId ? s.lockUIId : "defaults");
        // The first row has no id and so checks the untouched defaults.
        if (s.lockUIId)
            settings.setLockedByUIId(s.lockUIId, s.locked);
        EXPECT_EQ(settings.isAllLocked(false, false, false, false), s.all);
        EXPECT_EQ(settings.isAllLocked(true, true, false, false), s.iccOnly);
        EXPECT_EQ(settings.isAllLocked(true, true, true, false), s.noKind);
        EXPECT_EQ(settings.isAllLocked(false, false, false, true), s.withIllObs);
        EXPECT_EQ(settings.isAllLockedAll(), s.lockedAll);
        EXPECT_EQ(settings.isAllLockedC1Icc(), s.lockedC1Icc);
        EXPECT_EQ(settings.isAllLockedIcc(), s.lockedIcc);
        EXPECT_EQ(settings.isAllLockedCamera(), s.lockedCamera);
        EXPECT_EQ(settings.isAllLockedC1(), s.lockedC1);
    }
    // An unknown id is ignored. The check after it also proves that the earlier step failed to
    // unlock the white point, whose lock is fixed.
    settings.setLockedByUIId("noSuchId", false);
    EXPECT_TRUE(settings.parameter("ExpertWhitePoint")->locked);
}

// Uses three kinds of state at once, a committed value, a temporary one and a lock, so a copy that
// missed any of them would fail.
TEST(zv_jobExpertSettings, CopiesCarryEveryParameter) {
    zv_jobExpertSettings settings;
    settings.applyProfileTypeICCRule("observer", "10-Degree", false);
    settings.applyProfileTypeICCRule("profileOptimization", kDelta + "E 76", true);
    settings.setLockedByUIId("exposureOffset", true);
    zv_jobExpertSettings copy(settings);
    // Changed after the copy was made: the copy must keep code 1, which shows that the two objects
    // don't share their parameters.
    settings.applyProfileTypeICCRule("observer", "2-Degree", false);
    EXPECT_EQ(copy.getObserverEnum(), 1);
    // 0 comes from the copied temporary "E 76"; without it the default would give 2.
    EXPECT_EQ(copy.getOptimizationEnum(), 0);
    EXPECT_TRUE(copy.parameter("ExpertExposureOffset")->locked);
    // Assignment goes over an object that already holds other values, so the old "10-Degree" must
    // be replaced and the code becomes 0.
    copy = settings;
    EXPECT_EQ(copy.getObserverEnum(), 0);
}
