/*
 * Exercises the chart record of a job file: its XML for files and for the screen, its embedded
 * reference text and picture, and the list functions that replace, remove and multiply charts.
 * Most checks go in a circle: a record is filled, exported, parsed by readTarget into a fresh
 * record and exported again, and the texts must match. TemplatesHome supplies the folder against
 * which relative picture and reference paths are resolved, so it is set up before paths are used.
 * The list tests work on raw pointers that OwnedList frees at the end.
 */
#include "zv_targetInfo.h"
#include "JobsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// Holds an ampersand and angle brackets, which XML must escape, and two letters outside ASCII,
// which show up any step that does not keep UTF-8.
const QString kSpecial = QString::fromUtf8("R&D <x> \xC3\xBC \xCE\x94");

// The published 24-patch reference values, their originator changed to one with an ampersand.
QString referenceFixtureText() {
    QString text =
        QString::fromUtf8(readBytes(VELMOR_FIXTURE_DIR "/colorchecker24_reference_lab.cgats"));
    const QString originator = "ORIGINATOR\t\"Velmorix tests\"";
    // Without this line in the fixture the replace below would change nothing, and the tests would
    // quietly lose their ampersand inside reference data.
    EXPECT_TRUE(text.contains(originator));
    return text.replace(originator, "ORIGINATOR\t\"R&D\"");
}

// The path needs a slash, since everything before the last one is created as the folder. A failed
// save ends only this helper; the calling test records the failure and runs on.
void writePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(200, 60, 30));
    painter.fillRect(0, 0, width / 2, height / 2, QColor(20, 90, 220));
    // The painter must let go of the image before it is saved.
    painter.end();
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// The document ends with this function, so what the tests later see in the record cannot depend on
// its nodes still being there.
std::unique_ptr<zv_targetInfo> readTarget(const QString& block) {
    auto target = std::make_unique<zv_targetInfo>();
    QDomDocument document;
    target->readFromXML(parsedBlock(block, document));
    return target;
}

// The caller owns the result. The tests hand it to a list at once, and OwnedList or the list
// functions deal with it from there.
zv_targetInfo* newTarget(const QString& name, int multiplicity = 1) {
    auto* t = new zv_targetInfo;
    t->name = name;
    t->model = name;
    t->targetMultiplicity = multiplicity;
    return t;
}

// Frees the entries still in the list when a test ends, also when an ASSERT leaves early. An entry
// taken out of the list is no longer covered by it.
struct OwnedList {
    zv_targetInfoList list;
    ~OwnedList() { deleteAllTargetInfos(list); }
    // Gives one short string per entry, so order, clone marks and shots are compared in one go: a
    // clone of A with the shot a2 reads A'[a2].
    QStringList describe() const {
        QStringList names;
        for (const zv_targetInfo* t : list)
            names << t->name + (t->isClone ? "'" : "") + "[" + t->shots.join(",") + "]";
        return names;
    }
};

// Plain values that need no escaping. Multiplicity, both flags, the resolved reference path and
// the embedded data keep their defaults, which several tests rely on.
void fillOrdinaryChart(zv_targetInfo& t) {
    t.name = t.model = "ColorChecker 24";
    t.imagePath = "Targets/cc24.png";
    t.vendor = "X-Rite";
    t.referenceName = "cc24.txt";
    t.referenceFolder = "References";
    t.definition = "LGOROWLENGTH\t6\nNUMBER_OF_SETS\t24\n";
    t.fieldOrder = "ROWS";
    t.patches = 24;
    t.pages = 1;
    t.rows = 4;
    t.columns = 6;
}

} // namespace

TEST(zv_targetInfo, OrdinaryChartKeepsTheFileLayout) {
    TemplatesHome home;
    zv_targetInfo t;
    fillOrdinaryChart(t);
    // Multiplicity 1 and flags that are false leave no element behind, so an ordinary chart shows
    // none of the three. The definition stands between line breaks and tabs that belong to the
    // layout, not to its value.
    const std::string golden = "\t\t<targetdescription>\n"
                               "\t\t\t<TargetInfo>\n"
                               "\t\t\t\t<TargetFullResFilePath>Targets/cc24.png"
                               "</TargetFullResFilePath>\n"
                               "\t\t\t\t<TargetVendor>X-Rite</TargetVendor>\n"
                               "\t\t\t\t<ReferenceInfo>\n"
                               "\t\t\t\t\t<ReferenceName>cc24.txt</ReferenceName>\n"
                               "\t\t\t\t\t<ReferencePath>References</ReferencePath>\n"
                               "\t\t\t\t</ReferenceInfo>\n"
                               "\t\t\t</TargetInfo>\n"
                               "\t\t\t<targetdefinition>\n"
                               "LGOROWLENGTH\t6\nNUMBER_OF_SETS\t24\n"
                               "\t\t\t</targetdefinition>\n"
                               "\t\t\t\t<name>ColorChecker 24</name>\n"
                               "\t\t\t\t<patches>24</patches>\n"
                               "\t\t\t\t<pages>1</pages>\n"
                               "\t\t\t\t<rows>4</rows>\n"
                               "\t\t\t\t<columns>6</columns>\n"
                               "\t\t\t\t<field_order>ROWS</field_order>\n"
                               "\t\t</targetdescription>\n";
    const QString block = t.makeExportXMLString(false);
    EXPECT_EQ(block.toStdString(), golden);
    expectXmllintAccepts(block, true);

    const auto read = readTarget(block);
    EXPECT_EQ(read->targetMultiplicity, 1);
    // The line break after the opening tag and the tabs before the closing one must be taken off
    // again. If they stayed, the definition would grow with every save.
    EXPECT_EQ(read->definition, t.definition);
    EXPECT_FALSE(read->isNegative);
    EXPECT_EQ(read->makeExportXMLString(false), block);

    t.targetMultiplicity = 3;
    t.isNegative = true;
    t.isTransmissive = true;
    const QString flagged = t.makeExportXMLString(false);
    // Once they differ from their defaults, the multiplicity comes first in the block and the two
    // flags come last, after field_order.
    EXPECT_TRUE(flagged.startsWith("\t\t<targetdescription>\n"
                                   "\t\t\t<targetMultiplicity>3</targetMultiplicity>\n"));
    EXPECT_TRUE(flagged.endsWith("\t\t\t\t<field_order>ROWS</field_order>\n"
                                 "\t\t\t\t<isnegative>true</isnegative>\n"
                                 "\t\t\t\t<istransmissive>true</istransmissive>\n"
                                 "\t\t</targetdescription>\n"));
    const auto readFlags = readTarget(flagged);
    EXPECT_TRUE(readFlags->isNegative);
    EXPECT_TRUE(readFlags->isTransmissive);
    EXPECT_EQ(readFlags->targetMultiplicity, 3);
    EXPECT_EQ(readFlags->makeExportXMLString(false), flagged);
}

TEST(zv_targetInfo, EmbeddedDataSurviveEverySaveEvenWhenTheirFilesAreGone) {
    TemplatesHome home;
    const QString reference = referenceFixtureText();
    const QString referencePath = home.templates() + "/References & Co/ref \xC3\xBC.txt";
    writeText(referencePath, reference.toUtf8());
    const QString picturePath = home.templates() + QString::fromUtf8("/Targets/R&D \xC3\xBC.png");
    writePicture(picturePath, 600, 300);

    zv_targetInfo t;
    t.name = t.model = kSpecial;
    t.vendor = QString::fromUtf8("M\xC3\xBCller & S\xC3\xB6hne");
    t.imagePath = QString::fromUtf8("Targets/R&D \xC3\xBC.png");
    // A literal CR LF in XML text is read back as a plain LF, so this value returns unchanged only
    // if the carriage return gets through both writing and reading. The quotes, brackets and
    // ampersand test the escaping of the definition.
    t.definition = "KEYWORD\t\"A<B & C>D\"\r\nLGOROWLENGTH\t6\n";
    t.fieldOrder = "ROWS & COLUMNS";
    t.patches = 24;
    t.rows = 4;
    t.columns = 6;
    t.targetMultiplicity = 2;
    t.isTransmissive = true;
    // Takes a file URL and does three things at once: it stores the folder relative to the
    // templates folder, stores the bare file name and loads the text into referenceData.
    t.referenceUrlToLocalPath(QUrl::fromLocalFile(referencePath).toString());
    EXPECT_EQ(t.referenceFolder, "References & Co");
    EXPECT_EQ(t.referenceName, QString::fromUtf8("ref \xC3\xBC.txt"));
    EXPECT_EQ(t.referenceData, reference);

    const QString first = t.makeExportXMLString(true);
    expectXmllintAccepts(first, true);
    EXPECT_TRUE(first.contains("ORIGINATOR\t\"R&amp;D\""));
    EXPECT_TRUE(first.contains("<targetimage>"));

    const auto read = readTarget(first);
    EXPECT_EQ(read->name, kSpecial);
    EXPECT_EQ(read->vendor, t.vendor);
    EXPECT_EQ(read->imagePath, t.imagePath);
    EXPECT_EQ(read->definition, t.definition);
    EXPECT_EQ(read->fieldOrder, t.fieldOrder);
    EXPECT_EQ(read->referenceData, reference);
    // The file stores only folder and name, so the full path has to be worked out again from the
    // templates folder while reading.
    EXPECT_EQ(read->referenceFilePath, referencePath);
    EXPECT_TRUE(read->isTransmissive);
    EXPECT_EQ(read->makeExportXMLString(true).toUtf8(), first.toUtf8());

    // With both files gone, the export can draw only on the text and picture that came in with the
    // first block. The bytes must still be the same, and a further generation read from that
    // export must hold them too.
    ASSERT_TRUE(QFile::remove(referencePath));
    ASSERT_TRUE(QFile::remove(picturePath));
    EXPECT_EQ(read->makeExportXMLString(true).toUtf8(), first.toUtf8());
    const auto readAgain = readTarget(read->makeExportXMLString(true));
    EXPECT_EQ(readAgain->referenceData, reference);
    EXPECT_EQ(readAgain->makeExportXMLString(true).toUtf8(), first.toUtf8());
}

TEST(zv_targetInfo, EmbeddedPicturesAreScaledToAtMost400Pixels) {
    TemplatesHome home;
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The longer side is brought down to 400 and the other follows in proportion: 1200x800 is
    // divided by 3, giving 400 by 266.7, so 267. For 300x500 the factor is 0.8, giving 240x400. A
    // picture of 300x200 already fits and is not enlarged.
    const Case cases[] = {
        {1200, 800, 400, 267}, {300, 500, 240, 400}, {500, 500, 400, 400}, {300, 200, 300, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        zv_targetInfo t;
        t.imagePath = QString("Targets/%1x%2.png").arg(c.width).arg(c.height);
        // Writing to the path the record itself resolves from its relative imagePath puts the
        // picture where the export will look for it.
        writePicture(t.getImagePath(true), c.width, c.height);
        const auto read = readTarget(t.makeExportXMLString(true));
        QImage decoded;
        // The embedded picture is PNG data in Base64. An empty or damaged text fails here, before
        // the sizes are compared.
        ASSERT_TRUE(
            decoded.loadFromData(QByteArray::fromBase64(read->targetImage.toLatin1()), "PNG"));
        EXPECT_EQ(decoded.width(), c.expectedWidth);
        // The proportional side is rounded, so one pixel of difference is allowed; the width is
        // checked exactly.
        EXPECT_NEAR(decoded.height(), c.expectedHeight, 1);
    }

    // With no picture file and no stored picture, the element is left out altogether instead of
    // being written empty.
    zv_targetInfo missing;
    missing.imagePath = "Targets/none.png";
    const QString block = missing.makeExportXMLString(true);
    EXPECT_FALSE(block.contains("targetimage"));
    expectXmllintAccepts(block, true);
}

TEST(zv_targetInfo, ReadingBadValues) {
    TemplatesHome home;
    // One row gives the XML lines to read, the field to look at and the value it must then have.
    struct Case {
        const char* what;
        QString lines;
        std::function<int(const zv_targetInfo&)> field;
        int expected;
    };
    auto pages = [](const zv_targetInfo& t) { return t.pages; };
    auto patches = [](const zv_targetInfo& t) { return t.patches; };
    auto rows = [](const zv_targetInfo& t) { return t.rows; };
    auto multiplicity = [](const zv_targetInfo& t) { return t.targetMultiplicity; };
    auto negative = [](const zv_targetInfo& t) { return int(t.isNegative); };
    // Text that is no number, a negative count and a number beyond int all become 0. A missing or
    // doubled element keeps the old value, except for pages, which falls back to 1. Doubled counts
    // nested elements too, as in the second rows row. Multiplicity is held between 1 and 64, so
    // abc and -3 give 1 and 100000 gives 64. Only the exact lower-case word true sets a flag.
    const Case cases[] = {
        {"pages missing", "", pages, 1},
        {"pages empty", "<pages/>", pages, 1},
        {"pages doubled", "<pages>2</pages><pages>2</pages>", pages, 1},
        {"pages x", "<pages>x</pages>", pages, 0},
        {"pages -5", "<pages>-5</pages>", pages, 0},
        {"pages 3", "<pages>3</pages>", pages, 3},
        {"patches 99999999999", "<patches>99999999999</patches>", patches, 0},
        {"patches missing", "", patches, 24},
        {"rows doubled", "<rows>5</rows><a><rows>6</rows></a>", rows, 4},
        {"multiplicity 0", "<targetMultiplicity>0</targetMultiplicity>", multiplicity, 1},
        {"multiplicity -3", "<targetMultiplicity>-3</targetMultiplicity>", multiplicity, 1},
        {"multiplicity 100000", "<targetMultiplicity>100000</targetMultiplicity>", multiplicity,
         64},
        {"multiplicity abc", "<targetMultiplicity>abc</targetMultiplicity>", multiplicity, 1},
        {"multiplicity 7", "<targetMultiplicity>7</targetMultiplicity>", multiplicity, 7},
        {"multiplicity missing", "", multiplicity, 2},
        {"isnegative TRUE", "<isnegative>TRUE</isnegative>", negative, 0},
        {"isnegative true", "<isnegative>true</isnegative>", negative, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zv_targetInfo t;
        // The starting values differ from the fallbacks, so keeping and resetting can be told
        // apart: pages starts at 9 and must end at 1 when its element is missing, while patches
        // stays at 24.
        t.patches = 24;
        t.rows = 4;
        t.pages = 9;
        t.targetMultiplicity = 2;
        QDomDocument document;
        t.readFromXML(
            parsedBlock("<targetdescription>" + c.lines + "</targetdescription>", document));
        EXPECT_EQ(c.field(t), c.expected);
        // The corrected value must also survive a save and a reading into a fresh record, whose
        // starting values are not the ones set above.
        const auto reread = readTarget(t.makeExportXMLString(true));
        EXPECT_EQ(c.field(*reread), c.expected);
    }

    // Backslashes become slashes in both paths. A path with a drive letter is otherwise kept
    // whole.
    const auto windows = readTarget("<targetdescription><TargetFullResFilePath>Targets\\cc.png"
                                    "</TargetFullResFilePath><ReferencePath>C:\\Refs\\Sub"
                                    "</ReferencePath></targetdescription>");
    EXPECT_EQ(windows->imagePath, "Targets/cc.png");
    EXPECT_EQ(windows->referenceFolder, "C:/Refs/Sub");
}

TEST(zv_targetInfo, ReferenceFilesResolve) {
    TemplatesHome home;
    TempDir work;
    const QString previous = QDir::currentPath();
    // The relative paths written and resolved below depend on this folder, so it must be set
    // before the first of them is used.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work.path().string())));
    // The same relative path exists in both places with different content, so the first case shows
    // which place is searched first.
    writeText(home.templates() + "/Refs/Sub/ref.txt", "templates");
    writeText("Refs/Sub/ref.txt", "working directory");
    writeText("Local/ref.txt", "local");
    writeText("Local/other.txt", "other");
    const QString outside = QString::fromStdString(work.file("Outside"));
    writeText(outside + "/ref.txt", "outside");

    struct Case {
        QString folder;
        QString expectedPath;
    };
    // The templates folder is tried first, then the working directory, where the path stays
    // relative as in Local/ref.txt. An absolute folder is used as it stands. If no file is found,
    // referenceFilePath is not touched.
    const Case cases[] = {
        {"Refs/Sub", home.templates() + "/Refs/Sub/ref.txt"},
        {"Refs\\Sub", home.templates() + "/Refs/Sub/ref.txt"},
        {"Local", "Local/ref.txt"},
        {outside, outside + "/ref.txt"},
        {"Nowhere", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        zv_targetInfo t;
        t.referenceFilePath = "unchanged";
        QDomDocument document;
        t.readFromXML(parsedBlock("<targetdescription><ReferencePath>" + c.folder +
                                      "</ReferencePath><ReferenceName>ref.txt</ReferenceName>"
                                      "</targetdescription>",
                                  document));
        EXPECT_EQ(t.referenceFilePath, c.expectedPath);
        // The reference the chart's file names is its default, until another is taken.
        const auto isDefault = [&t] {
            return t.makeUIXMLString(false, false, 0, false).contains(
                "<referenceIsDefault>true</referenceIsDefault>");
        };
        // This holds for the folder Nowhere as well: the default is what the chart's file names,
        // whether or not the file can be found.
        EXPECT_TRUE(isDefault());
        t.referenceUrlToLocalPath("Local/other.txt");
        EXPECT_FALSE(isDefault());
    }

    // Taken files read back from the job file as the same file: inside the templates folder,
    // the templates folder itself, and a sibling whose name merely begins like it.
    writeText(home.templates() + "/top.txt", "top");
    writeText(home.templates() + "2/x.txt", "sibling");
    struct Taken {
        QString path;
        QString expectedFolder;
    };
    // A file inside the templates folder gets a relative folder, and one directly in it gets a
    // single dot. The sibling's path also begins with the templates path, but it lies outside and
    // so keeps its absolute folder; comparing bare text beginnings would get this wrong.
    const Taken taken[] = {
        {home.templates() + "/Refs/Sub/ref.txt", "Refs/Sub"},
        {home.templates() + "/top.txt", "."},
        {home.templates() + "2/x.txt", home.templates() + "2"},
    };
    for (const Taken& c : taken) {
        SCOPED_TRACE(c.path.toStdString());
        zv_targetInfo t;
        t.referenceUrlToLocalPath(QUrl::fromLocalFile(c.path).toString());
        EXPECT_EQ(t.referenceFolder, c.expectedFolder);
        // With false the URL names the reference file, with true the folder that holds it.
        EXPECT_EQ(t.makeFileUrl(false), "file://" + c.path);
        EXPECT_EQ(t.makeFileUrl(true), "file://" + c.path.left(c.path.lastIndexOf('/')));
        const auto read = readTarget(t.makeExportXMLString(false));
        // This export embeds no data, so the path comes from the stored folder and name alone, and
        // the text is then read from disk.
        EXPECT_EQ(read->referenceFilePath, c.path);
        EXPECT_EQ(read->readReferenceFile(), t.referenceData);
    }
    // A plain path is accepted as well as a URL. Its folder is stored in absolute form, so the
    // reference no longer depends on the working directory. A record without a reference still
    // yields a valid URL, the root folder.
    zv_targetInfo byPath;
    byPath.referenceUrlToLocalPath("Local/ref.txt");
    EXPECT_EQ(byPath.referenceFolder, QDir::currentPath() + "/Local");
    EXPECT_EQ(byPath.referenceData, "local");
    EXPECT_EQ(zv_targetInfo().makeFileUrl(true), "file:///");
    // The working directory belongs to the whole process, so later tests would inherit the changed
    // one.
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST(zv_targetInfo, SpectralReferenceCheck) {
    TemplatesHome home;
    struct Case {
        const char* what;
        QByteArray text;
        bool inFile;
        bool spectral;
        bool failed;
    };
    // 7 is odd, so i * 7 % 256 runs through all 256 byte values, zero bytes included.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 7 % 256));
    // From 20 fields on a reference counts as spectral. The keyword may be in either case but must
    // begin its line, and lines may end in CR, LF or both. The first such line decides, so 7
    // followed by 36 is not spectral. A missing keyword, a missing number or one beyond int is a
    // failure, which is different from a valid answer of no.
    const Case cases[] = {
        {"lower case, spaces, 36", "CGATS.17\nnumber_of_fields     36\n", false, true, false},
        {"7 fields", "NUMBER_OF_FIELDS 7\n", false, false, false},
        {"keyword alone", "NUMBER_OF_FIELDS\n", false, false, true},
        {"empty", "", false, false, true},
        {"no keyword", "BEGIN_DATA\nEND_DATA\n", false, false, true},
        {"CR-only line ends", "CGATS\rNUMBER_OF_FIELDS 40\rBEGIN_DATA\r", false, true, false},
        {"tab before the number", "NUMBER_OF_FIELDS\t25\r\n", false, true, false},
        {"exactly 20", "NUMBER_OF_FIELDS 20", false, true, false},
        {"first keyword line counts", "NUMBER_OF_FIELDS 7\nNUMBER_OF_FIELDS 36\n", false, false,
         false},
        {"indented keyword", "  NUMBER_OF_FIELDS 36\n", false, false, true},
        {"count beyond int", "NUMBER_OF_FIELDS 99999999999\n", false, false, true},
        {"from the file", "NUMBER_OF_FIELDS 36\n", true, true, false},
        {"binary file", binary, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zv_targetInfo t;
        // The text comes from the file in one case and from the embedded data in the other; only
        // one of the two is set.
        if (c.inFile) {
            t.referenceFilePath = home.templates() + "/ref.txt";
            writeText(t.referenceFilePath, c.text);
        } else {
            t.referenceData = QString::fromUtf8(c.text);
        }
        // Starts with the opposite of the expected value, so the check also fails if the call
        // never writes to it.
        bool failed = !c.failed;
        EXPECT_EQ(t.hasSpectralReference(&failed), c.spectral);
        EXPECT_EQ(failed, c.failed);
    }
    zv_targetInfo fixture;
    fixture.referenceFilePath = VELMOR_FIXTURE_DIR "/colorchecker24_reference_lab.cgats";
    bool failed = true;
    EXPECT_FALSE(fixture.hasSpectralReference(&failed));
    EXPECT_FALSE(failed);
    // The failure flag is optional: a null pointer is accepted.
    EXPECT_FALSE(zv_targetInfo().hasSpectralReference(nullptr));
}

TEST(zv_targetInfo, HugeAndBinaryReferenceFiles) {
    TemplatesHome home;
    zv_targetInfo huge;
    huge.referenceFilePath = home.templates() + "/huge.txt";
    // Fifty megabytes of lines holding 80 characters each, with the keyword only on the last line.
    // The check must get through the whole file to find it, and reading must not cut the text
    // short. All bytes are ASCII, so characters and bytes can be counted against each other.
    QByteArray bytes(50 * 1024 * 1024, 'x');
    for (int i = 80; i < bytes.size(); i += 81)
        bytes[i] = '\n';
    bytes.append("\nNUMBER_OF_FIELDS 36\n");
    writeText(huge.referenceFilePath, bytes);
    bool failed = true;
    EXPECT_TRUE(huge.hasSpectralReference(&failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(huge.readReferenceFile().size(), bytes.size());

    zv_targetInfo binary;
    binary.name = binary.model = "binary";
    binary.referenceFilePath = home.templates() + "/binary.txt";
    // 131 is odd, so every byte value occurs, among them control characters that XML does not
    // allow even when escaped. The reference text need not come back equal; the block has to stay
    // well-formed and the other fields readable.
    QByteArray noise;
    for (int i = 0; i < 65536; ++i)
        noise.append(char(i * 131 % 256));
    writeText(binary.referenceFilePath, noise);
    const QString block = binary.makeExportXMLString(true);
    EXPECT_TRUE(block.contains("<ReferenceData>"));
    expectXmllintAccepts(block, true);
    EXPECT_EQ(readTarget(block)->name, "binary");
}

// A job file may name any path as its reference or picture: a folder, a device or a FIFO is not
// read (one would never end, the other block), and the stored data stay.
TEST(zv_targetInfo, ReferencesAndPicturesThatAreNotFilesKeepTheStoredData) {
    TemplatesHome home;
    const QString folder = home.templates() + "/References";
    QDir().mkpath(folder);
    const QString fifo = home.templates() + "/pipe";
    // No process writes to this pipe, so merely opening it for reading in the usual way would wait
    // for ever.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {folder, QStringLiteral("/dev/zero"), fifo}) {
        SCOPED_TRACE(path.toStdString());
        zv_targetInfo t;
        t.referenceData = "stored & kept";
        t.referenceFilePath = path;
        t.targetImage = "c3RvcmVk";
        // Pictures are looked up relative to the templates folder, so the absolute path is turned
        // into one that climbs out of it, as for /dev/zero.
        t.imagePath = QDir(home.templates()).relativeFilePath(path);
        // Reading directly gives empty text and does not fall back on the stored copy. The export
        // is what keeps that copy, so an empty result must not replace it.
        EXPECT_EQ(t.readReferenceFile(), QString());
        const auto read = readTarget(t.makeExportXMLString(true));
        EXPECT_EQ(read->referenceData, "stored & kept");
        EXPECT_EQ(read->targetImage, "c3RvcmVk");
    }
}

TEST(zv_targetInfo, ReferenceFilesWithoutReadRightsKeepTheStoredData) {
    TemplatesHome home;
    zv_targetInfo t;
    t.referenceData = "stored & kept";
    t.referenceFilePath = home.templates() + "/locked.txt";
    writeText(t.referenceFilePath, "NUMBER_OF_FIELDS 36\n");
    QFile::setPermissions(t.referenceFilePath, QFileDevice::Permissions());
    // Root may open a file whatever its permission bits say, and the case could not be set up
    // then. The test is skipped instead of failing.
    if (QFile(t.referenceFilePath).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "a file without read rights is readable here (running as root)";
    EXPECT_EQ(t.readReferenceFile(), QString());
    EXPECT_EQ(readTarget(t.makeExportXMLString(true))->referenceData, "stored & kept");
    bool failed = true;
    // No answer can be found either way: the file cannot be opened, and the stored text has no
    // line with the field count.
    EXPECT_FALSE(t.hasSpectralReference(&failed));
    EXPECT_TRUE(failed);
}

TEST(zv_targetInfo, TargetFilesThatCannotBeReadLeaveTheRecord) {
    TemplatesHome home;
    zv_targetInfo t;
    fillOrdinaryChart(t);
    const QString before = t.makeExportXMLString(false);
    writeText(home.templates() + "/Targets/broken.xml", "not <xml & at all");
    // Despite its name the method takes the path of a file, not XML text. Neither a file that does
    // not parse nor one that is absent may leave a half-changed record, so the export is compared
    // with the one taken before.
    t.fromXMLText(home.templates() + "/Targets/broken.xml");
    EXPECT_EQ(t.makeExportXMLString(false), before);
    t.fromXMLText(home.templates() + "/Targets/absent.xml");
    EXPECT_EQ(t.makeExportXMLString(false), before);

    writeText(home.templates() + "/Targets/chart.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\n<target><name>IT8 &amp; Co</name>"
              "<rows>12</rows><TargetVendor>V\xC3\xBC</TargetVendor></target>");
    t.fromXMLText(home.templates() + "/Targets/chart.xml");
    // The name element fills both name and model. Columns is not in the file, so the 6 set earlier
    // stays, while rows changes from 4 to 12.
    EXPECT_EQ(t.name, "IT8 & Co");
    EXPECT_EQ(t.model, "IT8 & Co");
    EXPECT_EQ(t.rows, 12);
    EXPECT_EQ(t.columns, 6);
    EXPECT_EQ(t.vendor, QString::fromUtf8("V\xC3\xBC"));
}

TEST(zv_targetInfo, ScreenTexts) {
    TemplatesHome home;
    zv_targetInfo t;
    fillOrdinaryChart(t);
    // The folder shown on screen is taken from this path, not from referenceFolder, hence
    // /data/References below. No job file was read into this record, so it has no default
    // reference and the text says false.
    t.referenceFilePath = "/data/References/cc24.txt";
    t.addShot("/shots/a.CR2");
    t.addShot(QString::fromUtf8("/shots/R&D <1> \xC3\xBC.nef"));
    const QString icon = "file://" + home.templates() + "/Targets/cc24.png";
    const QString expected = "<target selected='true'>\n"
                             "    <name>ColorChecker 24</name>\n"
                             "    <index>3</index>\n"
                             "    <isClone>false</isClone>\n"
                             "    <model>ColorChecker 24</model>\n"
                             "    <profileType>ICC</profileType>\n"
                             "    <referenceName>cc24.txt</referenceName>\n"
                             "    <referenceIsDefault>false</referenceIsDefault>\n"
                             "    <referenceFolder>file:///data/References</referenceFolder>\n"
                             "    <qcSet>Unknown</qcSet>\n"
                             "    <targetIcon>" +
                             icon +
                             "</targetIcon>    <targetTint>blue</targetTint>    "
                             "<shotsCount>2</shotsCount>\n"
                             "    <manufacturer>X-Rite</manufacturer>\n"
                             "    <patches>24</patches>\n"
                             "    <rows>4</rows>\n"
                             "    <columns>6</columns>\n"
                             "</target>\n";
    // The arguments are, in order, whether to write the surrounding target element, whether the
    // chart is the current one, its index, and whether a tint is given.
    EXPECT_EQ(t.makeUIXMLString(true, false, 3, true), expected);
    // The chart is selected as well, but being current takes precedence and only that attribute is
    // written.
    EXPECT_TRUE(t.makeUIXMLString(true, true, 3, false).startsWith("<target current='true'>\n"));
    EXPECT_TRUE(t.makeUIXMLString(false, true, 3, false).startsWith("    <name>"));
    // The tint tells the two kinds apart, yellow for a clone and blue for an original. With the
    // last argument false it stays empty for both.
    t.isClone = true;
    EXPECT_TRUE(t.makeUIXMLString(true, false, 0, true).contains("<targetTint>yellow<"));
    EXPECT_TRUE(t.makeUIXMLString(true, false, 0, false).contains("<targetTint></targetTint>"));
    t.selected = false;
    EXPECT_TRUE(t.makeUIXMLString(true, false, 0, false).startsWith("<target>\n"));

    // The argument counts from 0 and the written index from 1, so 1 marks the second shot, which
    // shows index 2.
    const QString shots = t.makeShotsUIXMLString(1);
    EXPECT_EQ(shots, "<shots>\n<shot>\n<index>1</index>\n<path>/shots/a.CR2</path>\n"
                     "<targetIcon>" +
                         icon +
                         "</targetIcon></shot>\n<shot current='true'>\n<index>2</index>\n"
                         "<path>/shots/R&amp;D &lt;1&gt; \xC3\xBC.nef</path>\n<targetIcon>" +
                         icon + "</targetIcon></shot>\n</shots>\n");
    expectXmllintAccepts(shots, false);
    t.clearShots();
    EXPECT_EQ(t.makeShotsUIXMLString(0), "<shots>\n</shots>\n");
    EXPECT_EQ(makeIconFileUrl(), "file://" + home.templates() + "/");

    OwnedList targets;
    targets.list = {newTarget(kSpecial), newTarget("B")};
    targets.list[0]->vendor = kSpecial;
    targets.list[0]->imagePath = "Targets/" + kSpecial + ".png";
    // The second argument is the position of the current chart, again from 0. Parsing the list and
    // comparing the values shows that each special character was escaped exactly once.
    const QString list = makeTargetsUIXMLString(targets.list, 1);
    expectXmllintAccepts(list, false);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(list));
    const QDomElement first = document.documentElement().firstChildElement("target");
    EXPECT_EQ(first.attribute("selected"), "true");
    EXPECT_EQ(first.firstChildElement("name").text(), kSpecial);
    EXPECT_EQ(first.firstChildElement("manufacturer").text(), kSpecial);
    EXPECT_EQ(first.firstChildElement("targetIcon").text(),
              makeIconFileUrl() + "Targets/" + kSpecial + ".png");
    EXPECT_EQ(first.nextSiblingElement("target").attribute("current"), "true");
}

TEST(zv_targetInfo, AssignmentLeavesShotsSelectionAndCloneMark) {
    zv_targetInfo source;
    fillOrdinaryChart(source);
    source.referenceFilePath = "/r/cc24.txt";
    source.isNegative = true;
    source.targetMultiplicity = 2;
    source.referenceData = "data";
    source.targetImage = "iVBOR";
    // Shots, clone mark and selection are given values other than those of the copy, so carrying
    // any of them over would show.
    source.addShot("a.CR2");
    source.isClone = true;
    source.selected = false;
    zv_targetInfo copy;
    copy.addShot("b.CR2");
    copy = source;
    EXPECT_EQ(copy.makeExportXMLString(false), source.makeExportXMLString(false));
    EXPECT_EQ(copy.referenceFilePath, source.referenceFilePath);
    EXPECT_EQ(copy.referenceData, "data");
    EXPECT_EQ(copy.targetImage, "iVBOR");
    EXPECT_EQ(copy.shots, QStringList{"b.CR2"});
    EXPECT_FALSE(copy.isClone);
    EXPECT_TRUE(copy.selected);
}

TEST(zv_targetInfo, ListOperations) {
    OwnedList targets;
    zv_targetInfo* a1 = newTarget("A");
    zv_targetInfo* b = newTarget("B");
    zv_targetInfo* a2 = newTarget("A");
    targets.list = {a1, b, a2};
    // The search is case-sensitive and returns the first entry of that name, or null if there is
    // none.
    EXPECT_EQ(findTargetInfo(targets.list, "A"), a1);
    EXPECT_EQ(findTargetInfo(targets.list, "a"), nullptr);
    EXPECT_EQ(filterTargetInfosByName(targets.list, "A"), (zv_targetInfoList{a1, a2}));

    zv_targetInfo* replacement = newTarget("A");
    // All entries of the replacement's name leave the list and the replacement goes to the end, so
    // A, B, A becomes B, A. The pointers a1 and a2 must not be used after this.
    replaceTargetInfo(targets.list, replacement);
    EXPECT_EQ(targets.list, (zv_targetInfoList{b, replacement}));
    // The replacement is now in the list itself. It must not be removed along with its name, or
    // the list would be left with a dead pointer.
    replaceTargetInfo(targets.list, replacement);
    EXPECT_EQ(targets.list, (zv_targetInfoList{b, replacement}));

    // The list already holds the target, after another entry of its name.
    zv_targetInfo* c1 = newTarget("C");
    zv_targetInfo* c2 = newTarget("C");
    targets.list << c1 << c2 << newTarget("D");
    // From B, A, C, C, D the first C goes and c2 moves behind D, which leaves four entries.
    replaceTargetInfo(targets.list, c2);
    EXPECT_EQ(targets.list.size(), 4);
    EXPECT_EQ(targets.list.back(), c2);
    EXPECT_EQ(filterTargetInfosByName(targets.list, "C"), (zv_targetInfoList{c2}));

    // Removing by an entry of the list itself, with another of its name before it.
    targets.list << newTarget("C");
    // Both entries named C go, c2 and the one just appended. The name to compare belongs to an
    // entry that is itself being removed, so it has to stay readable until the last match is gone.
    // After this c2 must not be used.
    removeTargetInfo(targets.list, c2);
    EXPECT_EQ(findTargetInfo(targets.list, "C"), nullptr);
    EXPECT_EQ(targets.describe(), (QStringList{"B[]", "A[]", "D[]"}));

    // Clones are not written, since a chart's multiplicity is enough to make them again. With B
    // and D marked, A is the only chart in the block.
    targets.list[0]->isClone = true;
    targets.list[2]->isClone = true;
    const QString block = makeTargetsExportXMLString(targets.list, false);
    EXPECT_TRUE(block.startsWith("\t<Targets>\n\t\t<targetdescription>\n"));
    EXPECT_TRUE(block.endsWith("\t\t</targetdescription>\n\t</Targets>\n"));
    EXPECT_EQ(block.count("<targetdescription>"), 1);
    EXPECT_TRUE(block.contains("<name>A</name>"));
    removeCloneTargetInfos(targets.list);
    EXPECT_EQ(targets.describe(), (QStringList{"A[]"}));
    // This also empties the list, so the destructor of OwnedList finds nothing to free a second
    // time.
    deleteAllTargetInfos(targets.list);
    EXPECT_TRUE(targets.list.isEmpty());
}

TEST(zv_targetInfo, AChangedMultiplicityKeepsEveryShotOnItsChart) {
    OwnedList targets;
    targets.list = {newTarget("A", 2), newTarget("B")};
    targets.list[0]->vendor = "Vendor A";
    // Each chart becomes a group of as many entries as its multiplicity says, the original first
    // and its clones right behind it. With true the number is doubled, so A with 2 gets four
    // entries and B with 1 gets two.
    expandTargetInfosByMultiplicity(targets.list, false);
    EXPECT_EQ(targets.describe(), (QStringList{"A[]", "A'[]", "B[]"}));
    EXPECT_EQ(targets.list[1]->vendor, "Vendor A");
    EXPECT_TRUE(targets.list[1]->selected);
    expandTargetInfosByMultiplicity(targets.list, true);
    EXPECT_EQ(targets.describe(), (QStringList{"A[]", "A'[]", "A'[]", "A'[]", "B[]", "B'[]"}));

    // Back to A, A', B, so the next three lines put one shot on each entry.
    expandTargetInfosByMultiplicity(targets.list, false);
    targets.list[0]->addShot("a1");
    targets.list[1]->addShot("a2");
    targets.list[2]->addShot("b1");
    expandTargetInfosByMultiplicity(targets.list, true);
    // Shots follow their place within the chart's own group, not their place in the list: b1 moves
    // from position 2 to position 4 and stays with B.
    EXPECT_EQ(targets.describe(),
              (QStringList{"A[a1]", "A'[a2]", "A'[]", "A'[]", "B[b1]", "B'[]"}));
    targets.list[5]->addShot("b2");
    // Entries beyond the new count leave together with their shots: a2 goes with the second A, and
    // b2 with the second B, which exists only while the number is doubled. The first entry of each
    // chart keeps its shot.
    targets.list[0]->targetMultiplicity = 1;
    expandTargetInfosByMultiplicity(targets.list, false);
    EXPECT_EQ(targets.describe(), (QStringList{"A[a1]", "B[b1]"}));
    targets.list[0]->targetMultiplicity = 100000;
    expandTargetInfosByMultiplicity(targets.list, false);
    // A value set directly in the field has not passed the limit applied while reading, so the
    // expansion must cap it too. The one entry on top is B.
    EXPECT_EQ(targets.list.size(), zv_targetInfo::kMaxMultiplicity + 1);
}
