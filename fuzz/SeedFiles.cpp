/*
 * Builds valid sample files with Little CMS, the engine's profile writer, the test writers and the
 * program's own curve, settings and job code. main starts the GUI application, points the shared
 * folder string at the ICC subfolder before save and engineProfile use it, and calls one builder
 * after another. The functions that write files print a message and return false on failure; main
 * carries on with the rest and folds the results into its exit code. The code here creates no
 * subfolders, and fopen or QFile::open fails where one is absent.
 */
#include "CfaDngWriter.h"
#include "DcpTestWriter.h"
#include "FuzzGuiApplication.h"
#include "data/ProfileData.h"
#include "kRYN_ColorCurve.h"
#include "kRYN_XmlSettings.h"
#include "writers/ProfileWriter.h"
#include "zv_Job.h"

#include <QBuffer>
#include <QFile>

#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes seeds for the fuzz targets into subfolders of the folder given: small ICC profiles of
// every kind the program meets (Little CMS's own: matrix, grey, Lab, abstract with a table, device
// link, tabulated curves with text tags; this engine's writer's: matrix and version 4 with 'targ'),
// DNG camera profiles in both byte orders, a curve file, an "xml" settings document and small
// CFA DNG shots, and a set file as the program saves one.
namespace {

std::string folder;

// Takes over the handle and closes it whether or not saving worked, so a caller can pass a newly
// made profile straight in. A null handle counts as not written.
bool save(cmsHPROFILE profile, const char* name) {
    const std::string path = folder + "/" + name;
    const bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile)
        cmsCloseProfile(profile);
    if (!saved)
        std::fprintf(stderr, "SeedProfiles: %s not written\n", name);
    return saved;
}

cmsHPROFILE described(cmsHPROFILE profile, const char* text, double version) {
    // The version has to be set before the tags: Little CMS picks the type of a text tag by it,
    // multi-localized text from version 4 on and the older text types below.
    cmsSetProfileVersion(profile, version);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsWriteTag(profile, cmsSigCopyrightTag, mlu);
    cmsMLUfree(mlu);
    return profile;
}

cmsHPROFILE tabulatedCamera() {
    std::vector<cmsUInt16Number> table(256);
    // Traces a square curve: entry 128 is 16384, a quarter of the 16-bit range, and the last is
    // 255 * 255 = 65025, so the cast loses nothing.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(i * i);
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 256, table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    // Freed once, because the three entries of curves are the same pointer; the profile keeps its
    // own data.
    cmsFreeToneCurve(curve);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    const char target[] = "CGATS.17\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\n"
                          "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\nA1 50\nEND_DATA\n";
    // A raw tag needs its 8-byte header laid out by hand: the type signature, then four zero
    // bytes. sizeof target includes the terminating null that the text type ends with.
    std::vector<char> targ(8 + sizeof target);
    std::memcpy(targ.data(), "text\0\0\0\0", 8);
    std::memcpy(targ.data() + 8, target, sizeof target);
    cmsWriteRawTag(profile, cmsSigCharTargetTag, targ.data(),
                   static_cast<cmsUInt32Number>(targ.size()));
    return described(profile, "tabulated camera", 2.1);
}

bool engineProfile(const char* name, bool version4) {
    ProfileData data{};
    data.dataColourSpace = FourCC("RGB ");
    data.pcs = FourCC("XYZ ");
    data.lutAtoBUsed[0] = 1;
    std::strcpy(data.description, "engine seed");
    // Starts as a failure, so the build below runs only if the writer's constructor has set it to
    // 0 through the pointer.
    int16_t result = -1;
    ProfileWriter writer(&data, &result);
    const float matrix[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                             0.0606f, 0.0139f, 0.0971f, 0.7141f};
    std::memcpy(data.matrix, matrix, sizeof matrix);
    for (int c = 0; c < 3; ++c) {
        // Takes column c of the row-major matrix: channel 0 gets elements 0, 3 and 6, which are
        // 0.4361, 0.2225 and 0.0139.
        for (int i = 0; i < 3; ++i)
            data.colorants[c][i] = matrix[3 * i + c];
        data.trc[c][0] = 2200;
    }
    const char target[] = "CGATS.17\nBEGIN_DATA\nEND_DATA\n";
    data.targetText = static_cast<char*>(std::malloc(sizeof target));
    std::memcpy(data.targetText, target, sizeof target);
    bool written =
        result == 0 && writer.buildMatrixGammaLut(&data.lutAtoB[0], data.dataColourSpace) == 0;
    std::vector<uint8_t> block(1 << 20);
    // Goes in as the room in the block; its value after writeICC is the number of bytes written to
    // the file.
    uint32_t size = static_cast<uint32_t>(block.size());
    written = written && writer.writeICC(nullptr, FourCC("kRYN"), "seed", "Exif seed", "wofl seed",
                                         !version4, true, version4, block.data(), &size) == 0;
    // Runs after success and failure alike. The finished profile lies in block, so the file can
    // still be written afterwards.
    FreeProfileTables(&data);
    if (written) {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        written = file && std::fwrite(block.data(), 1, size, file) == size;
        if (file)
            std::fclose(file);
    }
    if (!written)
        std::fprintf(stderr, "SeedProfiles: %s not written\n", name);
    return written;
}

// Matrices, illuminants, name, hue/saturation maps, tone curve, look table and forward matrices.
bool cameraProfile(const std::string& path, bool bigEndian) {
    const double colorMatrix1[9] = {0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.1, 0.6};
    const double colorMatrix2[9] = {0.8, -0.2, -0.1, -0.5, 1.3, 0.2, -0.1, 0.2, 0.7};
    const double forward[9] = {0.6, 0.3, 0.1, 0.25, 0.7, 0.05, 0.0, 0.1, 0.75};
    DcpTestWriter writer(bigEndian);
    writer.addMatrix(50721, colorMatrix1);
    writer.addMatrix(50722, colorMatrix2);
    writer.addShort(50778, 17);
    writer.addShort(50779, 21);
    writer.addText(50936, "Velmor seed");
    writer.addLongs(50937, {2, 2, 1});
    // Four groups of three floats, matching the 2 * 2 * 1 = 4 entries announced just above. The
    // look table further down reuses this map with the same dimensions, so a change of size must
    // reach both.
    const std::vector<float> map = {0, 1, 1, 5, 1.1f, 0.9f, 0, 1, 1, -5, 0.9f, 1.1f};
    writer.addFloats(50938, map);
    writer.addFloats(50939, map);
    writer.addFloats(50940, {0, 0, 0.25f, 0.3f, 1, 1});
    writer.addLongs(50941, {0});
    writer.addMatrix(50964, forward);
    writer.addMatrix(50965, forward);
    writer.addLongs(50981, {2, 2, 1});
    writer.addFloats(50982, map);
    writer.addLongs(51107, {0});
    writer.addLongs(51110, {0});
    const bool saved = writer.save(QString::fromStdString(path));
    if (!saved)
        std::fprintf(stderr, "SeedFiles: %s not written\n", path.c_str());
    return saved;
}

bool curveAndSettings(const std::string& top) {
    kRYN_ColorCurve curve;
    curve.setCurveType(QStringLiteral("rgb"));
    for (int channel = 0; channel < 3; ++channel) {
        curve.setTableParameters(0, 1, 0, 1, channel);
        curve.setPoint(0, 0, channel);
        // The middle point is 0.4, 0.45 and 0.5 for channels 0, 1 and 2, so the three saved curves
        // differ.
        curve.setPoint(0.5, 0.4 + 0.05 * channel, channel);
        curve.setPoint(1, 1, channel);
    }
    bool ok = curve.save(QString::fromStdString(top + "/curve-file/rgb.xml"));
    QSettings::SettingsMap map;
    map.insert(QStringLiteral("job/name"), QStringLiteral("Velmor seed"));
    map.insert(QStringLiteral("job/patches/0/value"), 3.5);
    map.insert(QStringLiteral("job/patches/1/value"), QStringLiteral("a <b> & c"));
    map.insert(QStringLiteral("view/zoom"), 2);
    QFile file(QString::fromStdString(top + "/xml-settings/settings.xml"));
    // If the curve was not saved, the settings file is not even opened; the one message covers
    // both.
    ok = ok && file.open(QIODevice::WriteOnly) && kRYN_writeXmlSettings(file, map);
    if (!ok)
        std::fprintf(stderr, "SeedFiles: curve or settings not written\n");
    return ok;
}

// A set file of a new job's expert settings and job information, as the set menu saves it.
bool setFile(const std::string& top) {
    const zv_Job job{QString(), QString()};
    QFile file(QString::fromStdString(top + "/set-file/new-job.xml"));
    // write returns the byte count or -1, so an empty text counts as a failure too.
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(job.makeSetXMLString().toUtf8()) > 0;
    if (!ok)
        std::fprintf(stderr, "SeedFiles: set file not written\n");
    return ok;
}

// Small CFA DNGs of a patch chart in each of the four filter layouts, both orientations.
bool rawShots(const std::string& top) {
    bool ok = true;
    int n = 0;
    for (const char* pattern : {"RGGB", "BGGR", "GRBG", "GBRG"}) {
        CfaDngSettings settings;
        settings.width = 48;
        settings.height = 32;
        settings.pattern = pattern;
        // n runs from 0 to 3, so RGGB and GRBG get orientation 1, BGGR and GBRG get 6.
        settings.orientation = n % 2 ? 6 : 1;
        settings.patches = CfaDngWriter::patchGrid(settings.width, settings.height, 3, 2,
                                                   {{0.8, 0.1, 0.1},
                                                    {0.1, 0.7, 0.1},
                                                    {0.1, 0.1, 0.9},
                                                    {0.9, 0.9, 0.9},
                                                    {0.4, 0.4, 0.4},
                                                    {0.02, 0.02, 0.02}});
        const std::string path = top + "/raw-decoder/chart-" + pattern + ".dng";
        if (!CfaDngWriter::write(path, settings)) {
            std::fprintf(stderr, "SeedFiles: %s not written\n", path.c_str());
            ok = false;
        }
        ++n;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string top = argv[1];
    // Has to come before setFile, whose zv_Job holds pictures.
    startFuzzGuiApplication(argv[0]);
    folder = top + "/icc-profile";
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    bool ok = save(described(cmsCreate_sRGBProfile(), "sRGB v4", 4.3), "srgb-v4.icc");
    // &= evaluates its right side even when ok is already false, so one failed seed does not keep
    // the later ones from being written.
    ok &= save(described(cmsCreate_sRGBProfile(), "sRGB v2", 2.1), "srgb-v2.icc");
    ok &= save(cmsCreateLab2Profile(nullptr), "lab-v2.icc");
    ok &= save(cmsCreateLab4Profile(nullptr), "lab-v4.icc");
    ok &= save(cmsCreateXYZProfile(), "xyz.icc");
    ok &= save(described(cmsCreateGrayProfile(cmsD50_xyY(), gamma), "grey", 2.1), "grey.icc");
    ok &= save(cmsCreateBCHSWabstractProfile(5, 0, 1.1, 0, 0, 5000, 5000), "abstract.icc");
    ok &= save(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 250), "ink-limit.icc");
    ok &= save(tabulatedCamera(), "tabulated-camera.icc");
    cmsFreeToneCurve(gamma);
    ok &= engineProfile("engine-matrix.icc", false);
    ok &= engineProfile("engine-v4.icc", true);
    ok &= cameraProfile(top + "/dcp-profile/little.dcp", false);
    ok &= cameraProfile(top + "/dcp-profile/big.dcp", true);
    ok &= curveAndSettings(top);
    ok &= rawShots(top);
    ok &= setFile(top);
    return ok ? 0 : 1;
}
