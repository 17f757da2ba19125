/*
 * Checks the ICC profile class through kRYN_ColorProfileIF, with Little CMS and ArgyllCMS's
 * iccdump as independent readers of the same bytes. Profiles come from files or memory through the
 * factory functions, and the fixtures are made by Little CMS or assembled tag by tag, partly with
 * deliberate damage. Writing a tag changes the open object first; a profile opened from a file
 * puts its changes there on saveChanges or when it is destroyed. Tests that look at the file
 * therefore destroy or save the profile beforehand.
 */
#include "kRYN_ColorProfile_Lcms.h"
#include "ColourFixtures.h"
#include "TempDir.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

using namespace colourtest;
using Profile = std::unique_ptr<kRYN_ColorProfileIF>;

// Step of the 16.16 fixed-point numbers in which ICC stores XYZ values and matrices. A value read
// back may differ from the original by up to this much.
constexpr double fixedStep = 1.0 / 65536.0;

QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

// A file that cannot be opened gives an empty array, so a comparison with real profile bytes fails
// instead of passing unnoticed.
QByteArray readFile(const std::string& path) {
    QFile file(qpath(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The read-only switch is process-wide: every test starts and ends with writes allowed.
class ColorProfileLcms : public ::testing::Test {
protected:
    void SetUp() override { kRYN_setProfileReadOnly(false); }
    // Runs after a failed ASSERT too, so a test that turns the switch on need not turn it off
    // itself.
    void TearDown() override { kRYN_setProfileReadOnly(false); }
    // GoogleTest builds a new fixture object for each test, so files of one test are not seen by
    // the next.
    TempDir dir_;
};

// sRGB as Little CMS makes it, saved as version 2 (a 'desc' description) with the three private
// text tags the program reads.
QByteArray sRGBVersion2WithPrivateTags() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, 2.1);
    // Only Y is compared later, and this is the only fixture written with a luminance tag here, so
    // it covers the successful read of 'lumi'.
    const cmsCIEXYZ luminance = {0.0, 160.0, 0.0};
    cmsWriteTag(profile, cmsSigLuminanceTag, &luminance);
    // Each text is the lower-case tag name plus " text", for example "exif text". The raw write
    // stores the bytes as given, so they must already include the type header of a text tag.
    for (const char* name : {"Exif", "wofl", "targ"}) {
        const QByteArray tag = textTag(QByteArray(name).toLower() + " text");
        cmsWriteRawTag(profile, cmsTagSignature(sig(name)), tag.constData(), tag.size());
    }
    return savedAndClosed(profile);
}

QByteArray sRGBVersion4() {
    return savedAndClosed(cmsCreate_sRGBProfile());
}

// A profile without red, green and blue colorants, which covers the branch where matrix3x3 has to
// fail.
QByteArray labVersion4() {
    return savedAndClosed(cmsCreateLab4Profile(nullptr));
}

// The buffer is zeroed first, so a profile without a description gives an empty string.
std::string lcmsDescription(cmsHPROFILE profile) {
    char text[512] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

// Our reading of each fixture against Little CMS's own parsed reading of the same bytes.
TEST_F(ColorProfileLcms, ReadsWhatLittleCmsReads) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"sRGB, version 2 'desc'", sRGBVersion2WithPrivateTags()},
        {"sRGB, version 4 'mluc'", sRGBVersion4()},
        {"Lab, version 4", labVersion4()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.write("fixture.icc", c.bytes.toStdString());
        // Has to stay open to the end of the round: the pointers returned by cmsReadTag belong to
        // this handle and become invalid when it is closed.
        cmsHPROFILE reference = cmsOpenProfileFromMem(c.bytes.constData(), c.bytes.size());
        ASSERT_NE(reference, nullptr);
        Profile fromFile(kRYN_openColorProfile(qpath(path)));
        // The same bytes are opened twice, because reading from a file and from memory must agree
        // in all but the path.
        Profile fromMemory(kRYN_openColorProfileFromData(c.bytes));
        ASSERT_TRUE(fromFile && fromMemory);
        for (const kRYN_ColorProfileIF* profile : {fromFile.get(), fromMemory.get()}) {
            EXPECT_FALSE(profile->isDCP());
            EXPECT_EQ(profile->description().toStdString(), lcmsDescription(reference));
            EXPECT_EQ(profile->dataColorSpace(), quint32(cmsGetColorSpace(reference)));
            EXPECT_EQ(profile->pcs(), quint32(cmsGetPCS(reference)));
            EXPECT_EQ(profile->deviceClass(), quint32(cmsGetDeviceClass(reference)));
            EXPECT_EQ(profile->data(), c.bytes);

            const auto* red = static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigRedColorantTag));
            const auto* green =
                static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigGreenColorantTag));
            const auto* blue =
                static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigBlueColorantTag));
            double m[9] = {};
            // Success is expected exactly when Little CMS finds all three colorants; a missing one
            // makes its pointer null.
            ASSERT_EQ(profile->matrix3x3(m), red && green && blue);
            if (red && green && blue) {
                // The colorants are the columns of the matrix and the rows are X, Y and Z, so
                // green's Y is m[3 + 1] = m[4].
                const cmsCIEXYZ* columns[3] = {red, green, blue};
                for (int col = 0; col < 3; ++col) {
                    EXPECT_NEAR(m[0 + col], columns[col]->X, fixedStep);
                    EXPECT_NEAR(m[3 + col], columns[col]->Y, fixedStep);
                    EXPECT_NEAR(m[6 + col], columns[col]->Z, fixedStep);
                }
            }
            const auto* chad =
                static_cast<const double*>(cmsReadTag(reference, cmsSigChromaticAdaptationTag));
            double ours[9] = {};
            // The call has to succeed exactly when the tag exists. The loop after it tests chad
            // again, so it does not run on a null pointer.
            ASSERT_EQ(profile->readNumberArrayTag(sig("chad"), ours), chad != nullptr);
            for (int i = 0; chad && i < 9; ++i)
                EXPECT_NEAR(ours[i], chad[i], fixedStep) << "chad " << i;

            const auto* lumi = static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigLuminanceTag));
            double luminance[3] = {};
            ASSERT_EQ(profile->readXYZTag(sig("lumi"), luminance, nullptr), lumi != nullptr);
            if (lumi) {
                EXPECT_NEAR(luminance[1], lumi->Y, fixedStep);
            }
        }
        EXPECT_EQ(fromFile->filePath(), qpath(path));
        EXPECT_TRUE(fromMemory->filePath().isEmpty());
        cmsCloseProfile(reference);
    }
}

// Collects what the command prints to its standard output. A command that cannot be started gives
// an empty string, and the exit status is not looked at, so callers must check the text.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The line after `marker` in iccdump's text, without its "0x0000: " prefix.
std::string iccdumpDescription(const std::string& dump) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("ASCII data") == std::string::npos)
            continue;
        std::getline(lines, line);
        // Cuts at the first ": ", which ends the offset prefix; a colon later in the description
        // stays. A text without the marker ends the loop and gives an empty string.
        const auto colon = line.find(": ");
        return colon == std::string::npos ? std::string() : line.substr(colon + 2);
    }
    return {};
}

TEST_F(ColorProfileLcms, ReadsArgyllReferenceProfilesAsIccdumpDoes) {
    if (std::system("command -v iccdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "iccdump (ArgyllCMS) is not installed";
    for (const char* name : {"sRGB.icm", "ProPhoto.icm"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("/usr/share/color/argyll/ref/") + name;
        // A skip leaves the whole test, so if the first profile is missing the second is not tried
        // either.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is missing (package argyll-ref)";
        Profile profile(kRYN_openColorProfile(qpath(path)));
        ASSERT_TRUE(profile);
        const std::string desc = commandOutput("iccdump -v3 -t desc '" + path + "' 2>/dev/null");
        EXPECT_EQ(profile->description().toStdString(), iccdumpDescription(desc));

        double red[3] = {};
        // Null pointers stand for the colorants that are not wanted.
        ASSERT_TRUE(profile->colorants(red, nullptr, nullptr));
        const std::string xyz = commandOutput("iccdump -v3 -t rXYZ '" + path + "' 2>/dev/null");
        double x = 0, y = 0, z = 0;
        // The numbers follow the index "0:" in the dump. The position is checked before it is
        // added to the pointer, since npos would lead outside the string.
        const auto start = xyz.find("0:");
        ASSERT_NE(start, std::string::npos);
        ASSERT_EQ(std::sscanf(xyz.c_str() + start, "0: %lf, %lf, %lf", &x, &y, &z), 3);
        // The tolerance is far below the fixed-point step of about 1.5e-5, so being wrong by a
        // single step is enough to fail.
        EXPECT_NEAR(red[0], x, 1e-7);
        EXPECT_NEAR(red[1], y, 1e-7);
        EXPECT_NEAR(red[2], z, 1e-7);
        EXPECT_EQ(profile->deviceClass(), sig("mntr"));
        EXPECT_EQ(profile->dataColorSpace(), sig("RGB "));
    }
}

// Values are stored as floor(v * 65536 + 0.5): 0.123456 gives 8090.8 and is stored as 8091, while
// minus half a step gives floor(0) = 0. Values beyond the 32-bit range are held at its ends. NaN
// is refused, and the old tag must then remain.
TEST_F(ColorProfileLcms, XYZTagsRoundTripAtFixedPointPrecision) {
    struct Case {
        const char* what;
        double value;
        bool accepted;
        quint32 stored;
    };
    const Case cases[] = {
        {"one", 1.0, true, 0x00010000},
        {"minus half a step rounds up to 0", -0.5 / 65536.0, true, 0},
        {"a fraction", 0.123456, true, quint32(std::floor(0.123456 * 65536.0 + 0.5))},
        {"negative", -2.25, true, quint32(qint32(-2.25 * 65536.0))},
        {"above the range is held at the top", 40000.0, true, 0x7FFFFFFF},
        {"below the range is held at the bottom", -40000.0, true, 0x80000000},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened afresh for each case, so that a value written earlier cannot pass for the result
        // of this one.
        Profile profile(kRYN_openColorProfileFromData(sRGBVersion4()));
        ASSERT_TRUE(profile);
        double before[3] = {};
        ASSERT_TRUE(profile->readXYZTag(sig("rXYZ"), before, nullptr));
        const double written[3] = {c.value, 0.5, 0.25};
        // Neither 0 nor -1, so either expected code proves that the call has set it.
        int error = 7;
        EXPECT_EQ(profile->writeXYZTag(sig("rXYZ"), written, &error), c.accepted);
        EXPECT_EQ(error, c.accepted ? 0 : -1);

        quint32 size = 0;
        // With a null buffer the call only reports the size: 8 bytes of type header plus three
        // 4-byte numbers make 20. The second call then passes that size in as the room available.
        ASSERT_TRUE(profile->readTag(sig("rXYZ"), &size, nullptr, nullptr));
        EXPECT_EQ(size, 20u);
        QByteArray raw(int(size), '\0');
        ASSERT_TRUE(profile->readTag(sig("rXYZ"), &size, raw.data(), &error));
        // X starts after the 8-byte header and is stored with the highest byte first.
        const quint32 x = (quint32(quint8(raw[8])) << 24) | (quint32(quint8(raw[9])) << 16) |
                          (quint32(quint8(raw[10])) << 8) | quint32(quint8(raw[11]));
        // For a refused value there is no stored number to compare, so the decoded X must equal
        // the one read before the attempt.
        if (!c.accepted) {
            double after[3] = {};
            ASSERT_TRUE(profile->readXYZTag(sig("rXYZ"), after, nullptr));
            EXPECT_EQ(after[0], before[0]);
            continue;
        }
        EXPECT_EQ(x, c.stored);
        // Little CMS reads the written profile back.
        const QByteArray bytes = profile->data();
        cmsHPROFILE reference = cmsOpenProfileFromMem(bytes.constData(), bytes.size());
        ASSERT_NE(reference, nullptr);
        const auto* red = static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigRedColorantTag));
        ASSERT_NE(red, nullptr);
        // The cast to qint32 restores the sign: 0xFFFDC000 is -147456, and divided by 65536 that
        // is -2.25.
        EXPECT_NEAR(red->X, qint32(c.stored) / 65536.0, 1e-9);
        EXPECT_NEAR(red->Y, 0.5, fixedStep / 2);
        EXPECT_NEAR(red->Z, 0.25, fixedStep / 2);
        cmsCloseProfile(reference);
    }
}

// The size argument works both ways: the room in the buffer goes in, the size of the tag comes
// out. A write takes the length of the data in it.
TEST_F(ColorProfileLcms, RawTagsRoundTripAndRespectBufferSize) {
    Profile profile(kRYN_openColorProfileFromData(sRGBVersion4()));
    ASSERT_TRUE(profile);
    const QByteArray tag = textTag("target description");
    quint32 size = quint32(tag.size());
    int error = 7;
    ASSERT_TRUE(profile->writeTag(sig("targ"), &size, tag.constData(), &error));
    EXPECT_EQ(error, 0);

    // One byte too few must fail as a whole; there is no partial read.
    QByteArray small(int(tag.size()) - 1, '\0');
    size = quint32(small.size());
    EXPECT_FALSE(profile->readTag(sig("targ"), &size, small.data(), &error));
    EXPECT_EQ(error, -1);

    QByteArray roomy(200, '\0');
    size = quint32(roomy.size());
    ASSERT_TRUE(profile->readTag(sig("targ"), &size, roomy.data(), &error));
    // The size has changed from the 200 bytes offered to what the tag really needs, and only that
    // part of the buffer is compared.
    EXPECT_EQ(size, quint32(tag.size()));
    EXPECT_EQ(roomy.left(int(size)), tag);

    QString text;
    ASSERT_TRUE(profile->readTextTag(sig("targ"), text));
    // The text comes back without the type header that the raw read included.
    EXPECT_EQ(text, "target description");
    EXPECT_FALSE(profile->readTag(sig("zzzz"), &size, nullptr, &error));
    EXPECT_EQ(error, -1);
    EXPECT_FALSE(profile->readTag(sig("targ"), nullptr, nullptr, &error));
}

TEST_F(ColorProfileLcms, ReadOnlyProfilesRefuseWrites) {
    const std::string path = dir_.write("srgb.icc", sRGBVersion4().toStdString());
    const QByteArray before = readFile(path);
    // Set before the profile is opened, so that the object is created with writing refused.
    kRYN_setProfileReadOnly(true);
    Profile profile(kRYN_openColorProfile(qpath(path)));
    ASSERT_TRUE(profile);
    const double xyz[3] = {0.1, 0.2, 0.3};
    int error = 0;
    EXPECT_FALSE(profile->writeXYZTag(sig("rXYZ"), xyz, &error));
    EXPECT_EQ(error, -1);
    quint32 size = 4;
    EXPECT_FALSE(profile->writeTag(sig("targ"), &size, "abcd", &error));
    EXPECT_EQ(error, -1);
    // Destroying the object is the moment when changes would go to the file, so the comparison has
    // to come after it.
    profile.reset();
    EXPECT_EQ(readFile(path), before);
}

TEST_F(ColorProfileLcms, WritableFileProfileIsSavedWhenClosed) {
    const std::string path = dir_.write("srgb.icc", sRGBVersion4().toStdString());
    {
        // The inner block ends the life of the profile, and that is what saves it; the file is
        // opened again only afterwards.
        Profile profile(kRYN_openColorProfile(qpath(path)));
        ASSERT_TRUE(profile);
        const double xyz[3] = {0.5, 0.25, 0.125};
        ASSERT_TRUE(profile->writeXYZTag(sig("gXYZ"), xyz, nullptr));
    }
    cmsHPROFILE reference = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(reference, nullptr);
    const auto* green = static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigGreenColorantTag));
    ASSERT_NE(green, nullptr);
    // Exact comparison is possible because 0.5 and 0.125 are whole numbers of steps, 32768 and
    // 8192.
    EXPECT_DOUBLE_EQ(green->X, 0.5);
    EXPECT_DOUBLE_EQ(green->Z, 0.125);
    cmsCloseProfile(reference);
    // Counts the entries in the directory: the profile must be the only one after the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
}

// A write-back that cannot reach the file is reported to the caller; the changes stay, so a
// later try succeeds, and the file keeps its mode.
TEST_F(ColorProfileLcms, FailedWriteBackIsReportedAndKeepsTheChanges) {
    // The profile gets a folder of its own, because the test later moves that folder away to make
    // the path unreachable.
    const std::filesystem::path folder = dir_.path() / "profiles";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "srgb.icc").string();
    { std::ofstream(path, std::ios::binary) << sRGBVersion4().toStdString(); }
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    Profile profile(kRYN_openColorProfile(qpath(path)));
    ASSERT_TRUE(profile);
    // With no change pending there is nothing to write, and that counts as success.
    EXPECT_TRUE(profile->saveChanges()) << "nothing changed";
    const double xyz[3] = {0.5, 0.25, 0.125};
    ASSERT_TRUE(profile->writeXYZTag(sig("gXYZ"), xyz, nullptr));
    const std::filesystem::path away = dir_.path() / "away";
    // The saved path now leads nowhere, so the write must fail. After the folder is moved back,
    // the same object has to succeed without the tag being written again.
    std::filesystem::rename(folder, away);
    EXPECT_FALSE(profile->saveChanges());
    std::filesystem::rename(away, folder);
    EXPECT_TRUE(profile->saveChanges());
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    cmsHPROFILE reference = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(reference, nullptr);
    const auto* green = static_cast<cmsCIEXYZ*>(cmsReadTag(reference, cmsSigGreenColorantTag));
    ASSERT_NE(green, nullptr);
    EXPECT_DOUBLE_EQ(green->X, 0.5);
    cmsCloseProfile(reference);
}

TEST_F(ColorProfileLcms, SaveAsKeepsTheProfileEvenOntoItsOwnFile) {
    const QByteArray bytes = sRGBVersion4();
    const std::string path = dir_.write("own.icc", bytes.toStdString());
    Profile fromFile(kRYN_openColorProfile(qpath(path)));
    ASSERT_TRUE(fromFile);
    // Source and destination are the same file here, so the contents have to be read before the
    // file is overwritten; otherwise the profile would be lost.
    EXPECT_TRUE(fromFile->saveAs(qpath(path)));
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(fromFile->isValid());

    Profile fromMemory(kRYN_openColorProfileFromData(bytes));
    ASSERT_TRUE(fromMemory);
    EXPECT_TRUE(fromMemory->saveAs(qpath(dir_.file("copy.icc"))));
    EXPECT_EQ(readFile(dir_.file("copy.icc")), bytes);
    // Missing parent folders are not created, and the call reports failure.
    EXPECT_FALSE(fromMemory->saveAs(qpath(dir_.file("missing/folder/copy.icc"))));
}

TEST_F(ColorProfileLcms, PrivateDataListsTheMakersTextTags) {
    Profile tagged(kRYN_openColorProfileFromData(sRGBVersion2WithPrivateTags()));
    ASSERT_TRUE(tagged);
    // A leading name, then each tag name and its text, separated by NULs with none at the end: 11
    // + 5 + 10 + 5 + 10 + 5 + 9 = 55 bytes. The explicit length is needed because of the NULs
    // inside.
    const QByteArray expected("Tolvenaris\0Exif\0exif text\0wofl\0wofl text\0targ\0targ text", 55);
    EXPECT_EQ(tagged->privateData(), expected);

    Profile plain(kRYN_openColorProfileFromData(sRGBVersion4()));
    ASSERT_TRUE(plain);
    // Without any of the tags the leading name is left out too.
    EXPECT_TRUE(plain->privateData().isEmpty());
}

TEST_F(ColorProfileLcms, MatrixWithoutGreenColorantFailsAndLeavesTheOutput) {
    const QByteArray bytes =
        assembleIcc({{sig("rXYZ"), xyzTag(0.4, 0.2, 0.0)}, {sig("bXYZ"), xyzTag(0.1, 0.1, 0.7)}});
    Profile profile(kRYN_openColorProfileFromData(bytes));
    ASSERT_TRUE(profile);
    double m[9];
    // A marker value that the fixture does not contain, so a partly written matrix would be seen.
    std::fill(std::begin(m), std::end(m), 42.0);
    EXPECT_FALSE(profile->matrix3x3(m));
    for (double v : m)
        EXPECT_EQ(v, 42.0);
    double red[3] = {};
    // Red can still be read by itself; only the full matrix needs all three colorants.
    EXPECT_TRUE(profile->colorants(red, nullptr, nullptr));
    EXPECT_NEAR(red[0], 0.4, fixedStep);

    // The outputs start with values that look like success. On failure they have to be reset, the
    // gammas to 0 and the flags to false.
    QVector<double> curves[3];
    double gammas[3] = {1, 1, 1};
    bool isGamma[3] = {true, true, true};
    bool isIdentity[3] = {true, true, true};
    EXPECT_FALSE(profile->evaluateTRC(curves, gammas, isGamma, isIdentity));
    EXPECT_EQ(gammas[0], 0.0);
    EXPECT_FALSE(isGamma[2]);
}

TEST_F(ColorProfileLcms, CopiesKeepKindAndChanges) {
    const std::string path = dir_.write("srgb.icc", sRGBVersion4().toStdString());
    Profile fromFile(kRYN_openColorProfile(qpath(path)));
    Profile fromMemory(kRYN_openColorProfileFromData(labVersion4()));
    ASSERT_TRUE(fromFile && fromMemory);
    const double xyz[3] = {0.75, 0.5, 0.25};
    // Changed in memory only, so the copy shows 0.75 only if it is made from the current state and
    // not from the bytes first opened.
    ASSERT_TRUE(fromMemory->writeXYZTag(sig("wtpt"), xyz, nullptr));

    Profile fileCopy(kRYN_copyColorProfile(fromFile.get()));
    Profile memoryCopy(kRYN_copyColorProfile(fromMemory.get()));
    ASSERT_TRUE(fileCopy && memoryCopy);
    EXPECT_EQ(fileCopy->filePath(), qpath(path));
    EXPECT_TRUE(memoryCopy->filePath().isEmpty());
    double read[3] = {};
    ASSERT_TRUE(memoryCopy->readXYZTag(sig("wtpt"), read, nullptr));
    EXPECT_DOUBLE_EQ(read[0], 0.75);
    EXPECT_EQ(kRYN_copyColorProfile(nullptr), nullptr);
}

// A profile opened by path depends on its file. Once that is gone, the object reports itself
// invalid, gives no bytes, and can be neither saved elsewhere nor copied.
TEST_F(ColorProfileLcms, DeletedFileIsNoLongerValid) {
    const std::string path = dir_.write("gone.icc", sRGBVersion4().toStdString());
    Profile profile(kRYN_openColorProfile(qpath(path)));
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->isValid());
    std::filesystem::remove(path);
    EXPECT_FALSE(profile->isValid());
    EXPECT_TRUE(profile->data().isEmpty());
    EXPECT_FALSE(profile->saveAs(qpath(dir_.file("elsewhere.icc"))));
    EXPECT_EQ(kRYN_copyColorProfile(profile.get()), nullptr);
}

// Broken bytes: either no object, or an object whose reading of the broken part fails cleanly.
TEST_F(ColorProfileLcms, BrokenBytes) {
    // What the damage costs: no object at all, or an object on which one kind of reading fails.
    enum class Expect { NoObject, NoDescription, NoNumberArray, NoXYZ, NoTag };
    QByteArray wrongMagic = rgbProfile(sig("scnr"), "fine");
    // Byte 36 of an ICC header holds the signature 'acsp'; here its last letter is wrong.
    putBE32(wrongMagic, 36, sig("acsq"));
    // Adding i changes only the last character of the signature, so the 101 tags all have
    // different names and only their number is out of the ordinary.
    Tags manyTags;
    for (int i = 0; i < 101; ++i)
        manyTags.emplace_back(sig("t000") + quint32(i), textTag("x"));
    QByteArray tagPastEnd = rgbProfile(sig("scnr"), "fine");
    // After the 128-byte header come the 4-byte tag count and the first tag's 4-byte signature,
    // then its offset. Starting 8 bytes before the end leaves no room for the 20 bytes of an XYZ
    // tag.
    putBE32(tagPastEnd, 128 + 4 + 4, quint32(tagPastEnd.size() - 8)); // rXYZ's offset
    const QByteArray mlucFull = mlucTag("Wide");
    QByteArray mlucRecordOutside = mlucFull;
    putBE32(mlucRecordOutside, 24, 0xFFFFFFF0); // offset + length wraps in 32 bits

    struct Case {
        const char* what;
        QByteArray bytes;
        Expect expect;
    };
    // Several sizes miss the needed length narrowly. Sixteen bytes of 'mluc' end where the first
    // record should begin, and 27 bytes cut that record one byte short of 28. The 'sf32' tag has 8
    // + 8 x 4 = 40 bytes where nine numbers need 44, and 12 bytes of XYZ hold only X.
    const Case cases[] = {
        {"empty", QByteArray(), Expect::NoObject},
        {"only IIRC", QByteArray("IIRC"), Expect::NoObject},
        {"127-byte header", rgbProfile(sig("scnr"), "fine").left(127), Expect::NoObject},
        {"wrong magic", wrongMagic, Expect::NoObject},
        {"101 tags", assembleIcc(manyTags), Expect::NoObject},
        {"tag past the end", tagPastEnd, Expect::NoXYZ},
        {"desc count past the tag", assembleIcc({{sig("desc"), descTag("abc", 200)}}),
         Expect::NoDescription},
        {"desc count near 2^32", assembleIcc({{sig("desc"), descTag("abc", 0xFFFFFFF8)}}),
         Expect::NoDescription},
        {"mluc of 16 bytes", assembleIcc({{sig("desc"), mlucFull.left(16)}}),
         Expect::NoDescription},
        {"mluc of 27 bytes", assembleIcc({{sig("desc"), mlucFull.left(27)}}),
         Expect::NoDescription},
        {"mluc record outside", assembleIcc({{sig("desc"), mlucRecordOutside}}),
         Expect::NoDescription},
        {"sf32 of 40 bytes", assembleIcc({{sig("chad"), sf32Tag({1, 0, 0, 0, 1, 0, 0, 0})}}),
         Expect::NoNumberArray},
        {"XYZ of 12 bytes", assembleIcc({{sig("rXYZ"), xyzTag(1, 1, 1).left(12)}}), Expect::NoXYZ},
        {"no tags", assembleIcc({}), Expect::NoTag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile profile(kRYN_openColorProfileFromData(c.bytes));
        // Handled before the switch, since there is no object to question.
        if (c.expect == Expect::NoObject) {
            EXPECT_FALSE(profile);
            continue;
        }
        ASSERT_TRUE(profile);
        double out[9] = {};
        int error = 0;
        switch (c.expect) {
        case Expect::NoDescription:
            EXPECT_TRUE(profile->description().isEmpty());
            break;
        case Expect::NoNumberArray:
            EXPECT_FALSE(profile->readNumberArrayTag(sig("chad"), out));
            break;
        case Expect::NoXYZ:
            EXPECT_FALSE(profile->readXYZTag(sig("rXYZ"), out, &error));
            EXPECT_EQ(error, -1);
            // Writing to the broken tag is refused as well, so the call does not repair it in
            // passing.
            EXPECT_FALSE(profile->writeXYZTag(sig("rXYZ"), out, &error));
            EXPECT_FALSE(profile->matrix3x3(out));
            break;
        // Reached by the profile without tags. The null output is acceptable there because the tag
        // is missing and nothing is written.
        default:
            EXPECT_TRUE(profile->description().isEmpty());
            EXPECT_TRUE(profile->privateData().isEmpty());
            EXPECT_FALSE(profile->readNumberArrayTag(sig("chad"), nullptr));
            break;
        }
    }
    // The well-formed 'mluc' gives its text.
    Profile wide(kRYN_openColorProfileFromData(assembleIcc({{sig("desc"), mlucFull}})));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->description(), "Wide");
}

TEST_F(ColorProfileLcms, BrokenPaths) {
    // These 25 bytes are shorter than the 128-byte ICC header.
    const std::string garbage = dir_.write("garbage.icc", "this is no profile at all");
    const std::string unreadable = dir_.write("locked.icc", sRGBVersion4().toStdString());
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    struct Case {
        const char* what;
        std::string path;
    };
    // The pipes and /dev/zero are there for reads that would not end: opening a FIFO for reading
    // normally waits for a writer, and /dev/zero has no end of file. Paths of this kind have to be
    // turned down without such a read, or the test would hang instead of failing. The pipe is
    // tried under both profile suffixes.
    std::vector<Case> cases = {
        {"missing", dir_.file("missing.icc")},
        {"a directory", dir_.path().string()},
        {"not a profile", garbage},
        {"empty path", ""},
        {"a FIFO", dir_.fifo("pipe.icc")},
        {"a FIFO named as a camera profile", dir_.fifo("pipe.dcp")},
        {"/dev/zero", "/dev/zero"},
    };
    if (geteuid() != 0) // root reads any file
        cases.push_back({"unreadable", unreadable});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary Profile takes ownership, so an object returned against expectation is
        // still deleted.
        EXPECT_EQ(Profile(kRYN_openColorProfile(qpath(c.path))), nullptr);
    }
}

} // namespace
