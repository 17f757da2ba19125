/*
 * Checks that typed settings survive the trip from setter to disk and back, and that missing,
 * malformed or unreadable data yields defaults. Values go in through the setters, through a
 * separate QSettings, or as raw bytes written before the store opens, and come out through the
 * getters or as file text. The settings object is one shared instance: it is opened by the first
 * instance() call and has to be destroyed before another file or a fresh read can be tested. The
 * organisation and application names and the private home decide which file it uses, so they must
 * be in place first.
 */
#include "zv_Settings.h"
#include "MessageLog.h"
#include "PrivateHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string, not an error, so a caller that searches the
// text sees every search fail. Binary mode keeps the line ends as they are on disk.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The settings store of a fresh private home, as the application object names it.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // These names are process-wide, and BrokenFilesGiveDefaultsAndStayWritable changes the
        // application name, so they are set again before each test.
        QCoreApplication::setOrganizationName("Tolvenaris");
        QCoreApplication::setApplicationName("Velmorix");
    }
    // TearDown runs before the members are destroyed, so the store closes while its home and the
    // message log still exist.
    void TearDown() override { zv_Settings::destroy(); }

    PrivateHome home_;
    MessageLog log_;
};

TEST_F(Settings, EveryReaderGivesItsDefaultWhenNothingIsStored) {
    const zv_Settings* s = zv_Settings::instance();
    EXPECT_EQ(s->getAutoJobsList(), QString());
    EXPECT_EQ(s->getDisabledJobsList(), QString());
    EXPECT_EQ(s->getFixedJobsList(), QString());
    EXPECT_TRUE(s->getSortingJobsAuto());
    EXPECT_TRUE(s->getShowIntro());
    EXPECT_EQ(s->getColorDeltaEThresholdLower(), 5.0);
    EXPECT_EQ(s->getColorDeltaEThresholdUpper(), 10.0);
    EXPECT_EQ(s->getNeutralDeltaEThreshold(), 3.5);
    EXPECT_EQ(s->getNeutralLightThreshold(), 2.5);
    EXPECT_EQ(s->getNeutralChromaThreshold(), 2.5);
    EXPECT_EQ(s->getOverallDeltaEThreshold(), 5.0);
    EXPECT_EQ(s->getLanguage(), QString());
    EXPECT_EQ(s->getPickerRadius(), 2);
    // The getters above cannot tell a default from a stored value; these calls can, and asking for
    // a default must not have stored it.
    EXPECT_FALSE(s->hasAutoJobsList());
    EXPECT_FALSE(s->hasDisabledJobsList());
    EXPECT_FALSE(s->hasFixedJobsList());
    EXPECT_FALSE(s->hasSortingJobsAuto());
    EXPECT_EQ(zv_Settings::instance(), s);
}

TEST_F(Settings, StoredTextsConvertByTypeAndFallBackToDefaults) {
    const zv_Settings* s = zv_Settings::instance();
    struct Case {
        const char* key;
        // A QVariant lets a row store a number as well as text: the language row stores the
        // integer 12 and expects the text "12".
        QVariant stored;
        std::function<QVariant()> read;
        QVariant expected;
    };
    const auto intro = [s] { return QVariant(s->getShowIntro()); };
    // Text that is no number falls back to the default, but a readable zero is kept: "abc" gives
    // radius 2, "0" gives 0. Flags follow QVariant's rule, where empty text, "0" and "false" in
    // any letter case are false and other text is true. So an empty showIntro is false although
    // its default is true, and "no" is true.
    const Case cases[] = {
        {"colorDeltaEThresholdLower", "abc",
         [s] { return QVariant(s->getColorDeltaEThresholdLower()); }, 5.0},
        {"colorDeltaEThresholdUpper", "",
         [s] { return QVariant(s->getColorDeltaEThresholdUpper()); }, 10.0},
        {"neutralDeltaEThreshold", "4.25", [s] { return QVariant(s->getNeutralDeltaEThreshold()); },
         4.25},
        {"pickerRadius", "abc", [s] { return QVariant(s->getPickerRadius()); }, 2},
        {"pickerRadius", "0", [s] { return QVariant(s->getPickerRadius()); }, 0},
        {"showIntro", "false", intro, false},
        {"showIntro", "0", intro, false},
        {"showIntro", "FALSE", intro, false},
        {"showIntro", "", intro, false},
        {"showIntro", "no", intro, true},
        {"sortingJobsAuto", "false", [s] { return QVariant(s->getSortingJobsAuto()); }, false},
        {"language", 12, [s] { return QVariant(s->getLanguage()); }, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // The value enters through a second QSettings under the same names, and the instance
        // already open must see it without being recreated. Rows with the same key overwrite one
        // another.
        QSettings().setValue(c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST_F(Settings, EmptyStoredListIsPresentAndEveryValueReachesTheFile) {
    zv_Settings* s = zv_Settings::instance();
    // An empty list is a stored value: the key exists, though the getter returns the same empty
    // text as for a missing key.
    s->setDisabledJobsList("");
    EXPECT_TRUE(s->hasDisabledJobsList());
    EXPECT_EQ(s->getDisabledJobsList(), QString());
    s->setAutoJobsList("Studio|Daylight");
    s->setFixedJobsList("Daylight|Studio");
    s->setSortingJobsAuto(false);
    s->setShowIntro(false);
    s->setColorDeltaEThresholdLower(4.5);
    s->setColorDeltaEThresholdUpper(9.75);
    s->setNeutralDeltaEThreshold(3.0);
    s->setNeutralLightThreshold(2.0);
    s->setNeutralChromaThreshold(1.5);
    s->setOverallDeltaEThreshold(6.0);
    s->setLanguage("de");
    s->setPickerRadius(1);
    EXPECT_TRUE(s->hasAutoJobsList());
    EXPECT_TRUE(s->hasFixedJobsList());
    EXPECT_TRUE(s->hasSortingJobsAuto());

    // The store is closed before its file is read, so the text below is what it leaves on disk.
    zv_Settings::destroy();
    EXPECT_TRUE(MessageLog::messages().isEmpty()) << MessageLog::text().toStdString();
    const std::string text = readText(home_.settingsFile());
    // Whole numbers are written without a fraction, 3.0 as "3". The newline after such entries
    // keeps "=3" from also matching a value like 3.5, and shows that the empty list has nothing
    // after its equals sign.
    for (const char* line :
         {"autoJobsList=Studio|Daylight", "disabledJobsList=\n", "fixedJobsList=Daylight|Studio",
          "sortingJobsAuto=false", "showIntro=false", "colorDeltaEThresholdLower=4.5",
          "colorDeltaEThresholdUpper=9.75", "neutralDeltaEThreshold=3\n",
          "neutralLightThreshold=2\n", "neutralChromaThreshold=1.5", "overallDeltaEThreshold=6\n",
          "language=de", "pickerRadius=1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;

    // A fresh store over the same file.
    const zv_Settings* again = zv_Settings::instance();
    EXPECT_EQ(again->getAutoJobsList(), "Studio|Daylight");
    EXPECT_FALSE(again->getSortingJobsAuto());
    EXPECT_EQ(again->getColorDeltaEThresholdUpper(), 9.75);
    EXPECT_EQ(again->getLanguage(), "de");
    EXPECT_EQ(again->getPickerRadius(), 1);
}

TEST_F(Settings, BrokenFilesGiveDefaultsAndStayWritable) {
    struct Case {
        const char* application;
        std::string bytes;
    };
    std::string binary;
    // The multiplier's low byte is 239, which is odd, so every run of 256 steps yields each byte
    // value once: 0, 239, 222 and so on. The bytes thus include NUL, line ends and invalid UTF-8,
    // and are the same on every run.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xff);
    const Case cases[] = {
        {"Binary", binary},
        {"LongLine", "[General]\nlanguage=" + std::string(1 << 20, 'x') + "\npickerRadius=1\n"},
        {"NoSection", "pickerRadius\n=\n[\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application);
        std::filesystem::create_directories(home_.path(".config/Tolvenaris"));
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the store opens. The application name must also change before instance(), because
        // it selects the file.
        std::ofstream(home_.settingsFile(c.application), std::ios::binary) << c.bytes;
        QCoreApplication::setApplicationName(c.application);
        zv_Settings* s = zv_Settings::instance();
        EXPECT_EQ(s->getColorDeltaEThresholdUpper(), 10.0);
        s->setNeutralChromaThreshold(1.25);
        EXPECT_EQ(s->getNeutralChromaThreshold(), 1.25);
        zv_Settings::destroy();
    }
}

TEST_F(Settings, UnwritableStoreIsReportedWithItsFile) {
    // The organisation folder is taken by a plain file: nothing can be written below it.
    std::filesystem::create_directories(home_.path(".config"));
    std::ofstream(home_.path(".config/Tolvenaris")) << "not a folder";
    zv_Settings::instance()->setShowIntro(false);
    // The messages are read after the store is destroyed, so a failure met while closing is
    // counted too. Exactly one is expected for the whole life of the store.
    zv_Settings::destroy();
    const QStringList messages = MessageLog::messages();
    ASSERT_EQ(messages.size(), 1) << MessageLog::text().toStdString();
    EXPECT_TRUE(messages.first().contains(QString::fromStdString(home_.settingsFile())))
        << messages.first().toStdString();
}

TEST_F(Settings, UnreadableFileGivesDefaults) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file rights do not stop reading";
    std::filesystem::create_directories(home_.path(".config/Tolvenaris"));
    // The stored radius 1 differs from the default 2, so a read that succeeded after all would
    // show.
    std::ofstream(home_.settingsFile()) << "[General]\npickerRadius=1\n";
    std::filesystem::permissions(home_.settingsFile(), std::filesystem::perms::none);
    EXPECT_EQ(zv_Settings::instance()->getPickerRadius(), 2);
}

} // namespace
