/*
 * Checks kRYN_ColorProfileDCP from several sides: parsing against exiftool, colour matrices
 * against the arithmetic of a DNG reader, and whole images against Little CMS. Most tests build a
 * profile in memory with DcpTestWriter, hand its bytes to openFromData and compare members or
 * results with numbers worked out here. Those that need a real path, a file name or a folder save
 * into a TempDir first. fullProfile supplies the richest input, which the malformed-data cases
 * then damage byte by byte. The colour temperature is state of the profile object, so tests set it
 * before asking for a weight or a matrix.
 */
#include "kRYN_ColorProfileDCP.h"
#include "DcpTestWriter.h"
#include "RgbTestProfiles.h"
#include "TempDir.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMath.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Profile = std::unique_ptr<kRYN_ColorProfileDCP>;
using Image = std::unique_ptr<kRYN_ColorImageIF>;

// Packs four characters with the first in the highest byte, so "RGB " becomes 0x52474220. The
// quint8 casts stop a negative char from spreading sign bits over the other bytes. The string must
// hold at least four characters, because all four are read unconditionally.
quint32 fourCC(const char* code) {
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 |
           quint32(quint8(code[2])) << 8 | quint8(code[3]);
}

// Row-major XYZ-to-camera matrix, written as tag 50721 and compared with exiftool's ColorMatrix1.
// It differs from kMatrix2 in all nine places, so a reader that swapped the two matrices would be
// noticed.
constexpr double kMatrix1[9] = {0.6722, -0.0635, -0.0963, -0.4287, 1.1460,
                                0.3246, -0.0556, 0.1181,  0.7237};
constexpr double kMatrix2[9] = {0.7171, -0.1986, -0.0648, -0.8085, 1.5555,
                                0.2718, -0.1170, 0.1590,  0.7028};
// Camera-to-XYZ matrix for balanced values. Its rows add up to 0.9643, 1.0 and 0.8251, which means
// a balanced white of (1, 1, 1) lands on the D50 white to within 0.0002; the forward matrix test
// relies on these sums.
constexpr double kForward1[9] = {0.7978, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0, 0.0, 0.8251};
// Eight triples of hue shift in degrees, saturation scale and value scale, one for each point of
// the 2 x 2 x 2 map: 8 x 3 = 24 floats. A different count would make the map unusable, as the
// wrong count case further down shows.
const std::vector<float> kMap1 = {0, 1, 1, 10, 1.1f, 0.9f, -5, 1, 1, 20, 0.8f, 1.2f,
                                  0, 1, 1, 1,  1,    1,    2,  1, 1, 3,  1,    1};
// Three (x, y) points laid out flat: (0, 0), (0.25, 0.3) and (1, 1).
const std::vector<float> kCurve = {0, 0, 0.25f, 0.3f, 1, 1};

// A profile with every member the reader takes; a 2 x 2 x 2 hue/saturation map.
DcpTestWriter fullProfile(bool bigEndian) {
    // Two orders matter here. The map dimensions (50937) go in before the map data (50938),
    // because data that comes first is not accepted. Tag 50721 stays the first entry, because
    // MalformedDataIsSkipped patches the first directory entry and expects that to cost the
    // profile its first colour matrix.
    DcpTestWriter writer(bigEndian);
    writer.addMatrix(50721, kMatrix1);
    writer.addMatrix(50722, kMatrix2);
    writer.addBytes(50740, {'V', 'e', 'l', 'm', 'o', 'r', 0, 1, 2});
    writer.addShort(50778, 17);
    writer.addShort(50779, 21);
    writer.addText(50936, "Velmor Test Camera");
    writer.addLongs(50937, {2, 2, 2});
    writer.addFloats(50938, kMap1);
    writer.addFloats(50940, kCurve);
    writer.addLongs(50941, {1});
    writer.addMatrix(50964, kForward1);
    // The look table dimensions 1 x 2 x 1 give two points, hence the six floats that follow and
    // the size of 6 checked after reading.
    writer.addLongs(50981, {1, 2, 1});
    writer.addFloats(50982, {0, 1, 1, 0, 1, 1});
    writer.addLongs(51107, {1});
    writer.addLongs(51110, {1});
    return writer;
}

// Turns one exiftool JSON value into a list. A single number arrives as a JSON number and gives
// one element; a list arrives as text such as "2 2 2" and is split at the spaces. A missing tag is
// neither, so toString gives an empty string and the result is empty, which expectNumbers then
// reports as a size mismatch.
std::vector<double> numbers(const QJsonValue& value) {
    std::vector<double> out;
    if (value.isDouble()) {
        out.push_back(value.toDouble());
        return out;
    }
    for (const QString& part : value.toString().split(' ', Qt::SkipEmptyParts))
        out.push_back(part.toDouble());
    return out;
}

// Compares one member with the exiftool value stored under "IFD0:" plus the name. The trace puts
// the tag name into a failure message, since the comparison itself always fails at the same place
// in this helper.
void expectNumbers(const QJsonObject& tags, const char* name, const std::vector<double>& ours,
                   double tolerance) {
    SCOPED_TRACE(name);
    const std::vector<double> theirs = numbers(tags.value(QString("IFD0:") + name));
    // Guards the indexing below against lists of unequal length. A failed ASSERT leaves only this
    // helper, so the calling test still goes on to the next tag.
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], tolerance);
}

// Copies nine values so that EXPECT_EQ compares contents; comparing the raw pointers would only
// compare addresses. The pointer must lead to at least nine doubles.
std::vector<double> asVector(const double* m) {
    return std::vector<double>(m, m + 9);
}

// Uses exiftool as an independent reader of the same file, once for each byte order. The file must
// first pass exiftool's own validation, so a mistake in the test writer shows up there and is not
// mistaken for a reader error.
TEST(ColorProfileDCP, MembersAgreeWithExiftoolInBothByteOrders) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const QString path = QString::fromStdString(dir.file(bigEndian ? "mm.dcp" : "ii.dcp"));
        ASSERT_TRUE(fullProfile(bigEndian).save(path));

        // The option -G1 puts the group in front of each key, which yields the "IFD0:ColorMatrix1"
        // form that expectNumbers looks up, and -n keeps values numeric. Arguments go as a list
        // without a shell, so the path needs no quoting.
        QProcess exiftool;
        exiftool.start("exiftool", {"-j", "-a", "-G1", "-n", "-validate", "-all", path});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        // The JSON output is an array with one object per file, hence element 0. Output that does
        // not parse ends as an empty object, and the validation check after it then fails.
        const QJsonObject tags =
            QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
        // With -n the validation reads "errors warnings minor-warnings".
        ASSERT_EQ(tags.value("ExifTool:Validate").toString(), "0 0 0");
        ASSERT_EQ(tags.value("File:FileType").toString(), "DCP");

        const Profile profile(kRYN_ColorProfileDCP::open(path));
        ASSERT_NE(profile, nullptr);
        expectNumbers(tags, "ColorMatrix1", asVector(profile->colorMatrix1()), 1e-12);
        expectNumbers(tags, "ColorMatrix2", asVector(profile->colorMatrix2()), 1e-12);
        expectNumbers(tags, "ForwardMatrix1", asVector(profile->forwardMatrix1()), 1e-12);
        expectNumbers(tags, "CalibrationIlluminant1", {double(profile->calibrationIlluminant1())},
                      0);
        expectNumbers(tags, "CalibrationIlluminant2", {double(profile->calibrationIlluminant2())},
                      0);
        // The reference keeps one vector for both iterators, as begin and end have to come from
        // the same object. The braces convert the int range to the doubles that expectNumbers
        // takes.
        const std::vector<int>& dims = profile->hueSatMapDims();
        expectNumbers(tags, "ProfileHueSatMapDims", {dims.begin(), dims.end()}, 0);
        // Long lists are left out of the JSON listing; -b prints their values.
        QProcess mapData;
        mapData.start("exiftool", {"-n", "-b", "-ProfileHueSatMapData1", path});
        ASSERT_TRUE(mapData.waitForFinished(30000));
        // Wraps the plain text from the second run in an object under the usual key, so the same
        // helper can split and compare it.
        QJsonObject map;
        map.insert("IFD0:ProfileHueSatMapData1",
                   QString::fromLatin1(mapData.readAllStandardOutput()));
        // Map values are 32-bit floats: 1.1f widens to about 1.1000000238, so a printed value
        // rounded to 1.1 is off by 2.4e-8. The tolerance of 1e-6 leaves room for this, while the
        // matrices are held to 1e-12.
        expectNumbers(map, "ProfileHueSatMapData1", profile->hueSatMapData1(), 1e-6);
        std::vector<double> curve;
        // Flattens the points back to x, y, x, y, the order in which the tag stores them: 0 0 0.25
        // 0.3 1 1.
        for (const auto& [x, y] : profile->toneCurve()) {
            curve.push_back(x);
            curve.push_back(y);
        }
        expectNumbers(tags, "ProfileToneCurve", curve, 1e-6);
        expectNumbers(tags, "ProfileEmbedPolicy", {double(profile->embedPolicy())}, 0);
        const std::vector<int>& lookDims = profile->lookTableDims();
        expectNumbers(tags, "ProfileLookTableDims", {lookDims.begin(), lookDims.end()}, 0);
        expectNumbers(tags, "ProfileHueSatMapEncoding", {double(profile->hueSatMapEncoding())}, 0);
        expectNumbers(tags, "DefaultBlackRender", {double(profile->defaultBlackRender())}, 0);

        // The name keeps the NUL that the tag counts; exiftool shows the text before it.
        QString name = profile->description();
        // Must hold before the chop, which would otherwise cut the last letter of the name.
        ASSERT_TRUE(name.endsWith(QChar(0)));
        name.chop(1);
        EXPECT_EQ(name, tags.value("IFD0:ProfileName").toString());
        // The length 9 is passed explicitly because the bytes contain a NUL, at which a plain C
        // string would end after six characters.
        EXPECT_EQ(profile->privateData(), QByteArray("Velmor\0\1\2", 9));
        EXPECT_EQ(profile->lookTableData().size(), 6u);
        EXPECT_EQ(profile->filePath(), path);
        // A profile opened by path hands out no bytes; only openFromData keeps them, as the
        // copying test shows.
        EXPECT_TRUE(profile->data().isEmpty());
    }
}

// Reads the same content in both byte orders and compares member by member. Equality is exact,
// since only the order of the bytes differs and not the numbers they encode.
TEST(ColorProfileDCP, BigEndianProfilesGiveTheSameMembers) {
    const Profile little(kRYN_ColorProfileDCP::openFromData(fullProfile(false).bytes()));
    QByteArray programOrder = fullProfile(true).bytes();
    // Bytes 2 and 3 hold the magic that follows the "MM" mark. This variant spells it "RC"
    // regardless of the byte order, and the reader has to take that spelling as well.
    programOrder.replace(2, 2, "RC");
    for (const QByteArray& bytes : {fullProfile(true).bytes(), programOrder}) {
        SCOPED_TRACE(bytes.left(4).toStdString());
        const Profile big(kRYN_ColorProfileDCP::openFromData(bytes));
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(asVector(big->colorMatrix1()), asVector(little->colorMatrix1()));
        EXPECT_EQ(asVector(big->colorMatrix2()), asVector(little->colorMatrix2()));
        EXPECT_EQ(big->hueSatMapData1(), little->hueSatMapData1());
        EXPECT_EQ(big->toneCurve(), little->toneCurve());
        EXPECT_EQ(big->description(), little->description());
        // Compared with the written numbers and not with the little-endian object, so an error
        // common to both readings would show. Read with swapped bytes, 21 would become 0x1500,
        // that is 5376.
        EXPECT_EQ(big->calibrationIlluminant2(), 21);
        EXPECT_EQ(big->hueSatMapEncoding(), 1);
    }
}

// Covers the ways to get an object and the ways to get none. A copy keeps its origin, either path
// or bytes, together with the temperature set on the source object.
TEST(ColorProfileDCP, OpeningFromPathAndCopying) {
    TempDir dir;
    const QString path = QString::fromStdString(dir.file("Camera Standard.dcp"));
    DcpTestWriter unnamed;
    unnamed.addMatrix(50722, kMatrix2);
    ASSERT_TRUE(unnamed.save(path));
    const Profile opened(kRYN_ColorProfileDCP::open(path));
    ASSERT_NE(opened, nullptr);
    // The profile carries no name tag, so the description falls back to the file name without its
    // folder and suffix.
    EXPECT_EQ(opened->description(), "Camera Standard");
    EXPECT_TRUE(opened->isDCP());
    EXPECT_EQ(opened->dataColorSpace(), kRYN_fourCC("RGB "));
    EXPECT_EQ(opened->pcs(), kRYN_fourCC("XYZ "));
    EXPECT_EQ(opened->deviceClass(), kRYN_fourCC("scnr"));

    // Set before copying, and not stored in the file: the copy can have 5000 only if it is carried
    // over from the object, since opening the path again would not bring it back.
    opened->setColorTemperature(5000);
    const Profile copied(kRYN_ColorProfileDCP::copy(opened.get()));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->filePath(), path);
    EXPECT_EQ(copied->colorTemperature(), 5000.0);
    EXPECT_EQ(asVector(copied->colorMatrix2()), asVector(opened->colorMatrix2()));

    const Profile fromData(kRYN_ColorProfileDCP::openFromData(fullProfile(false).bytes()));
    const Profile dataCopy(kRYN_ColorProfileDCP::copy(fromData.get()));
    ASSERT_NE(dataCopy, nullptr);
    EXPECT_EQ(dataCopy->data(), fromData->data());
    EXPECT_EQ(dataCopy->hueSatMapData1(), fromData->hueSatMapData1());

    // Missing files, folders named like profiles and empty data give no object.
    EXPECT_EQ(kRYN_ColorProfileDCP::open(QString::fromStdString(dir.file("none.dcp"))), nullptr);
    // The path exists and has the right suffix, yet it is a folder, so a check for existence alone
    // would not be enough.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("folder.dcp"))));
    EXPECT_EQ(kRYN_ColorProfileDCP::open(QString::fromStdString(dir.file("folder.dcp"))), nullptr);
    EXPECT_EQ(kRYN_ColorProfileDCP::openFromData(QByteArray()), nullptr);
    EXPECT_EQ(kRYN_ColorProfileDCP::copy(nullptr), nullptr);

    // Starts at 0 so that the -1 expected below must come from the call. The array is not read
    // afterwards, because the call fails.
    int error = 0;
    double xyz[3];
    EXPECT_FALSE(opened->readXYZTag(kRYN_fourCC("wtpt"), xyz, &error));
    EXPECT_EQ(error, -1);
}

// The weight is the share of the first illuminant's matrix, linear in 1/T: (1/4000 - 1/6500) /
// (1/3000 - 1/6500) = 0.5357. Outside the two temperatures it is held at 1 or 0, and swapping the
// illuminants mirrors it. A temperature of 0, two equal illuminants or the code 99 give weight 0,
// which leaves the second matrix alone in effect.
TEST(ColorProfileDCP, IlluminantWeight) {
    struct Case {
        int illuminant1, illuminant2;
        double temperature, weight;
    };
    // 0.5357 at 4000 K between standard light A (3000 K) and D65 (6500 K), in inverse kelvin.
    for (const Case& c :
         {Case{17, 21, 4000, 0.5357}, Case{17, 21, 2500, 1}, Case{17, 21, 7000, 0},
          Case{17, 21, 0, 0}, Case{21, 17, 2500, 0}, Case{21, 17, 7000, 1}, Case{21, 21, 5000, 0},
          Case{17, 99, 5000, 0}, Case{23, 21, 6500, 0}, Case{23, 21, 5000, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.illuminant1 << " " << c.illuminant2 << " " << c.temperature);
        DcpTestWriter writer;
        // Only the two illuminants are written, so the weight has to be available without any
        // colour matrix in the profile.
        writer.addShort(50778, uint16_t(c.illuminant1));
        writer.addShort(50779, uint16_t(c.illuminant2));
        const Profile profile(kRYN_ColorProfileDCP::openFromData(writer.bytes()));
        profile->setColorTemperature(c.temperature);
        // The expected numbers have four decimals, so half a unit of the last one is allowed; the
        // exact value 0.535714 differs from 0.5357 by 1.4e-5.
        EXPECT_NEAR(profile->illuminantWeight(), c.weight, 5e-5);
    }
}

// XYZ of the D50 white, scaled to Y = 1.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// What a camera of colour matrix `cm` reads for the XYZ colour `xyz`, scaled as a DNG reader
// scales it: the D50 white gives 1 in the largest channel.
std::array<double, 3> cameraReading(const double cm[9], const double xyz[3]) {
    double white[3], camera[3];
    kRYN_multiplyMatrixVector(cm, kD50, white);
    kRYN_multiplyMatrixVector(cm, xyz, camera);
    // For kMatrix2 the white reads about (0.4394, 1.0002, 0.6259), so green is the largest and the
    // scaled neutral is (0.439, 1, 0.626). The division also cancels any common factor in the
    // matrix.
    const double largest = std::max({white[0], white[1], white[2]});
    return {camera[0] / largest, camera[1] / largest, camera[2] / largest};
}

// Row-major matrix times vector, returned by value so that calls can be nested and indexed.
std::array<double, 3> times(const double m[9], const std::array<double, 3>& v) {
    double out[3];
    kRYN_multiplyMatrixVector(m, v.data(), out);
    return {out[0], out[1], out[2]};
}

// Without forward matrices the camera-to-XYZ matrix takes the camera's readings back to the
// colours read, whatever the exposure the colour matrix carries.
TEST(ColorProfileDCP, ColorMatrixTakesCameraReadingsBackToXyz) {
    // The first colour is the D50 white itself; the other two lie well away from neutral, so
    // errors that cancel for white still show.
    const double colours[][3] = {{0.9642, 1.0, 0.8249}, {0.2, 0.1, 0.05}, {0.1, 0.3, 0.6}};
    // The same matrix with eight times the exposure. Both rounds compare with readings made from
    // kMatrix2, since scaling by the largest white channel removes the factor 8; a result that
    // still carried it would be off by 8.
    double eightTimes[9];
    for (int i = 0; i < 9; ++i)
        eightTimes[i] = 8.0 * kMatrix2[i];
    // The cast gives both entries the type const double*. Without it one array would decay to
    // const double* and the other to double*, and the list would have no single element type.
    for (const double* cm : {kMatrix2, static_cast<const double*>(eightTimes)}) {
        // With one matrix and no illuminants there is nothing to blend, so all three temperatures,
        // 0 included, have to give the same result.
        DcpTestWriter onlySecond;
        onlySecond.addMatrix(50722, cm);
        const Profile second(kRYN_ColorProfileDCP::openFromData(onlySecond.bytes()));
        for (double temperature : {0.0, 2850.0, 6500.0}) {
            second->setColorTemperature(temperature);
            double out[9];
            ASSERT_TRUE(second->interpolatedColorMatrix(out));
            for (const auto& xyz : colours) {
                const auto back = times(out, cameraReading(kMatrix2, xyz));
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(back[c], xyz[c], 1e-9);
            }
        }
    }

    // Two illuminants: at 4000 K the matrices of either end blended by the weight.
    DcpTestWriter both;
    both.addMatrix(50721, kMatrix1);
    both.addMatrix(50722, kMatrix2);
    both.addShort(50778, 17);
    both.addShort(50779, 21);
    const Profile profile(kRYN_ColorProfileDCP::openFromData(both.bytes()));
    double hot[9], cold[9], between[9];
    // 2500 K lies below the 3000 K end, so the weight is 1 and only kMatrix1 takes part. Further
    // down, 7000 K lies above 6500 K and leaves only kMatrix2.
    profile->setColorTemperature(2500);
    ASSERT_TRUE(profile->interpolatedColorMatrix(hot));
    const auto back = times(hot, cameraReading(kMatrix1, colours[1]));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(back[c], colours[1][c], 1e-9) << "standard light A end";
    profile->setColorTemperature(7000);
    ASSERT_TRUE(profile->interpolatedColorMatrix(cold));
    // What is blended are the finished camera-to-XYZ matrices of the two ends. Blending the colour
    // matrices first and inverting afterwards would give other numbers. The tolerance grows with
    // the element, because the weight 0.5357 is itself rounded.
    profile->setColorTemperature(4000);
    ASSERT_TRUE(profile->interpolatedColorMatrix(between));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(between[i], 0.5357 * hot[i] + 0.4643 * cold[i],
                    1e-4 * std::fabs(hot[i]) + 1e-9);

    // A profile without tags still opens; only the request for a matrix fails.
    const Profile none(kRYN_ColorProfileDCP::openFromData(DcpTestWriter().bytes()));
    ASSERT_NE(none, nullptr);
    double out[9];
    EXPECT_FALSE(none->interpolatedColorMatrix(out));
}

// With a forward matrix a DNG reader divides the camera values by the camera neutral (the
// colour matrix's reading of D50) and applies the forward matrix, which takes the neutral to
// the D50 white.
TEST(ColorProfileDCP, ForwardMatrixActsOnValuesOverTheNeutral) {
    double eightTimes[9];
    for (int i = 0; i < 9; ++i)
        eightTimes[i] = 8.0 * kMatrix2[i];
    for (const double* cm : {kMatrix2, static_cast<const double*>(eightTimes)}) {
        DcpTestWriter writer;
        // One colour matrix and one forward matrix, without illuminants. The colour matrix
        // supplies the neutral and the forward matrix the colour, although their tags belong to
        // different illuminant slots.
        writer.addMatrix(50722, cm);
        writer.addMatrix(50964, kForward1);
        const Profile profile(kRYN_ColorProfileDCP::openFromData(writer.bytes()));
        double out[9];
        ASSERT_TRUE(profile->interpolatedColorMatrix(out));
        const auto neutral = cameraReading(kMatrix2, kD50);
        const auto white = times(out, neutral);
        // Dividing the neutral by itself gives (1, 1, 1), which the forward matrix turns into its
        // row sums.
        const double rowSums[3] = {0.9643, 1.0, 0.8251};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(white[c], rowSums[c], 1e-9) << "neutral, output " << c;
        // Values as they stand after the division by the neutral. They are multiplied by it to
        // form the camera reading, and the returned matrix has to undo that. The result is
        // kForward1 times (0.3, 0.5, 0.1), about (0.3101, 0.4424, 0.0825).
        const std::array<double, 3> balanced = {0.3, 0.5, 0.1};
        const auto colour = times(
            out, {balanced[0] * neutral[0], balanced[1] * neutral[1], balanced[2] * neutral[2]});
        const auto expected = times(kForward1, balanced);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colour[c], expected[c], 1e-9) << "colour, output " << c;
        // The forward matrix, not the colour matrix's inverse, gives the colour.
        double inverse[9];
        ASSERT_TRUE(kRYN_invertMatrix(cm, inverse));
        EXPECT_GT(std::fabs(times(inverse, balanced)[0] - expected[0]), 1e-3);
    }
}

// The curve is linear between its points and held at the end values outside them, so 1.7 gives 1
// and -0.5 gives 0. A profile without a curve passes values through unchanged, even those above 1.
TEST(ColorProfileDCP, ToneCurve) {
    DcpTestWriter writer;
    writer.addFloats(50940, {0, 0, 1, 1});
    const Profile profile(kRYN_ColorProfileDCP::openFromData(writer.bytes()));
    for (double x : {0.0, 0.2, 0.5, 0.99})
        EXPECT_DOUBLE_EQ(profile->toneCurveValue(x), x);
    EXPECT_EQ(profile->toneCurveValue(1.7), 1.0);
    EXPECT_EQ(profile->toneCurveValue(-0.5), 0.0);

    // A second point at the same x replaces the first, so three points remain and the middle one
    // is (0.5, 0.6).
    profile->addToneCurvePoint(0.5, 0.8);
    profile->addToneCurvePoint(0.5, 0.6);
    EXPECT_EQ(profile->toneCurve().size(), 3u);
    // Halfway from (0, 0) to (0.5, 0.6) lies 0.3, and halfway from there to (1, 1) lies 0.8. With
    // the replaced value 0.8 still in place the results would be 0.4 and 0.9.
    EXPECT_NEAR(profile->toneCurveValue(0.25), 0.3, 1e-12);
    EXPECT_NEAR(profile->toneCurveValue(0.75), 0.8, 1e-12);

    const Profile empty(kRYN_ColorProfileDCP::openFromData(DcpTestWriter().bytes()));
    EXPECT_EQ(empty->toneCurveValue(3.5), 3.5);
}

// A map of H x S x V points all holding (shift, scale, scale).
DcpTestWriter uniformMap(uint32_t H, uint32_t S, uint32_t V, float shift, float scale) {
    DcpTestWriter writer;
    // The dimensions go first, as data that precedes them would not count as a map.
    writer.addLongs(50937, {H, S, V});
    std::vector<float> data;
    for (uint32_t i = 0; i < H * S * V; ++i)
        data.insert(data.end(), {shift, scale, scale});
    writer.addFloats(50938, data);
    return writer;
}

// Takes D50 XYZ to linear ProPhoto RGB and then to HSV, with the hue counted in sextants from 0 to
// 6. Hue shifts are stored in degrees, so 60 of them are one unit here.
void proPhotoHsv(const double xyz[3], double hsv[3]) {
    const double toProPhoto[9] = {
        1.3457530096, -0.25560312, -0.0510246682, -0.5444259963, 1.5080962194, 0.0204718467, 0, 0,
        1.2119675456};
    double rgb[3];
    kRYN_multiplyMatrixVector(toProPhoto, xyz, rgb);
    kRYN_rgbToHsv(rgb, &hsv[0], &hsv[1], &hsv[2]);
}

TEST(ColorProfileDCP, HueSatMapEvaluation) {
    const double colours[][3] = {{0.3, 0.2, 0.1}, {0.2, 0.3, 0.25}, {0.1, 0.12, 0.3}};
    std::vector<double> map;

    // Shift 0 and scale 1 give the colour back; so does a map with a single value division.
    for (uint32_t V : {1u, 4u}) {
        const Profile identity(
            kRYN_ColorProfileDCP::openFromData(uniformMap(6, 3, V, 0, 1).bytes()));
        // Fills the map that applyHueSatMap takes as an argument, so it has to succeed first. The
        // same vector is used again for the next profile.
        ASSERT_TRUE(identity->blendedHueSatMap(map));
        for (const auto& xyz : colours) {
            double out[3];
            identity->applyHueSatMap(xyz, out, map);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[i], xyz[i], 1e-9);
        }
    }

    // +60 degrees moves the hue by one sextant, wrapping past 6.
    const Profile turn(kRYN_ColorProfileDCP::openFromData(uniformMap(90, 2, 1, 60, 1).bytes()));
    ASSERT_TRUE(turn->blendedHueSatMap(map));
    for (const auto& xyz : colours) {
        double out[3], before[3], after[3];
        turn->applyHueSatMap(xyz, out, map);
        proPhotoHsv(xyz, before);
        proPhotoHsv(out, after);
        // The hue moves by exactly one sextant, while saturation and value stay, since both scales
        // are 1.
        EXPECT_NEAR(std::fmod(before[0] + 1.0, 6.0), after[0], 1e-6);
        EXPECT_NEAR(before[1], after[1], 1e-6);
        EXPECT_NEAR(before[2], after[2], 1e-6);
    }
    // ProPhoto (0.8, 0.2, 0.5) has the hue 5.5.
    const double toProPhoto[9] = {
        1.3457530096, -0.25560312, -0.0510246682, -0.5444259963, 1.5080962194, 0.0204718467, 0, 0,
        1.2119675456};
    double fromProPhoto[9];
    // applyHueSatMap takes XYZ, so a colour chosen in ProPhoto has to be brought there with the
    // inverse matrix.
    ASSERT_TRUE(kRYN_invertMatrix(toProPhoto, fromProPhoto));
    const double purple[3] = {0.8, 0.2, 0.5};
    double magenta[3], out[3], hsv[3];
    kRYN_multiplyMatrixVector(fromProPhoto, purple, magenta);
    turn->applyHueSatMap(magenta, out, map);
    proPhotoHsv(out, hsv);
    // For (0.8, 0.2, 0.5) red is the maximum: (0.2 - 0.5) / 0.6 = -0.5, which is hue 5.5. One
    // sextant more is 6.5, and that wraps to 0.5. This makes certain that the wrap is exercised,
    // whichever hues the other colours have.
    EXPECT_NEAR(hsv[0], 0.5, 1e-9);
}

// A map is usable only with at least two saturation divisions, finite values, a single set of
// dimensions placed before the data, and three floats per point. A single value division is
// allowed. Breaking a rule costs only the map, and the profile itself still opens.
TEST(ColorProfileDCP, MapsThatCannotBeUsedCountAsAbsent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<double> map;
    struct Case {
        const char* name;
        DcpTestWriter writer;
        bool usable;
    };
    // The repeated dimensions equal the first ones, so it is the repetition that rules the map out
    // and not a changed size.
    DcpTestWriter secondDims = uniformMap(2, 2, 1, 0, 1);
    secondDims.addLongs(50937, {2, 2, 1});
    DcpTestWriter dataBeforeDims;
    // Twelve floats are the right count for 2 x 2 x 1 points, which leaves the order as the only
    // thing wrong. The next writer has the right order but 15 floats.
    dataBeforeDims.addFloats(50938, std::vector<float>(12, 1.0f));
    dataBeforeDims.addLongs(50937, {2, 2, 1});
    DcpTestWriter wrongCount;
    wrongCount.addLongs(50937, {2, 2, 1});
    wrongCount.addFloats(50938, std::vector<float>(15, 1.0f));
    DcpTestWriter hugeDims;
    // The product of these dimensions does not fit in 64 bits, so a count check has to cope with
    // overflow before it compares with the three floats present.
    hugeDims.addLongs(50937, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    hugeDims.addFloats(50938, std::vector<float>(3, 1.0f));
    const Case cases[] = {
        {"90 x 1 x 1", uniformMap(90, 1, 1, 0, 1), false},
        {"value divisions 1", uniformMap(6, 2, 1, 0, 1), true},
        {"NaN", uniformMap(2, 2, 1, nan, 1), false},
        {"inf", uniformMap(2, 2, 1, 0, inf), false},
        {"second dims", secondDims, false},
        {"data before dims", dataBeforeDims, false},
        {"wrong count", wrongCount, false},
        {"huge dims", hugeDims, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile profile(kRYN_ColorProfileDCP::openFromData(c.writer.bytes()));
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->blendedHueSatMap(map), c.usable);
    }
}

// Damages a valid profile; each must give a status (members left out), never a crash.
TEST(ColorProfileDCP, MalformedDataIsSkipped) {
    const QByteArray good = fullProfile(false).bytes();
    // The flag matrix tells whether the first colour matrix is expected to survive the damage.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool matrix;
    };
    // Returns a damaged copy and leaves the valid bytes alone. The value goes in lowest byte
    // first, to match the little-endian profile.
    auto patched32 = [&](int at, uint32_t value) {
        QByteArray bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (8 * i));
        return bytes;
    };
    auto patched16 = [&](int at, uint16_t value) {
        QByteArray bytes = good;
        bytes[at] = char(value);
        bytes[at + 1] = char(value >> 8);
        return bytes;
    };
    DcpTestWriter zeroDenominator;
    // The second element is 0/0, and one such element drops the whole matrix.
    zeroDenominator.addSRationals(
        50721, {{1, 1}, {0, 0}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    // Three floats make one and a half points, so the curve is dropped. The matrix is added after
    // it to show that reading goes on past a rejected tag.
    DcpTestWriter oddCurve;
    oddCurve.addFloats(50940, {0, 0, 1});
    oddCurve.addMatrix(50721, kMatrix1);
    // Byte 4 holds the directory offset, and the directory at byte 8 starts with a 16-bit entry
    // count. Each entry has tag and type in 4 bytes, then a count and a value offset of 4 bytes
    // each, so 8 + 2 + 4 is the first entry's count and 8 + 2 + 8 its offset. An entry count of
    // 0xFFFF still keeps the entries that are really there, hence true.
    const Case cases[] = {
        {"seven bytes", good.left(7), false},
        {"bad magic", QByteArray("IIRX").append(good.mid(4)), false},
        {"TIFF magic", QByteArray("II*\0", 4).append(good.mid(4)), false},
        {"IFD past the end", patched32(4, uint32_t(good.size())), false},
        {"IFD near 2^32", patched32(4, 0xFFFFFFF8u), false},
        {"entries past the end", patched16(8, 0xFFFF), true},
        {"value offset near 2^32", patched32(8 + 2 + 8, 0xFFFFFFF0u), false},
        {"count near 2^32", patched32(8 + 2 + 4, 0xFFFFFFFFu), false},
        {"truncated data", good.left(good.size() - 40), true},
        {"zero denominator", zeroDenominator.bytes(), false},
        {"odd tone curve", oddCurve.bytes(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile profile(kRYN_ColorProfileDCP::openFromData(c.bytes));
        ASSERT_NE(profile, nullptr);
        double m[9];
        EXPECT_EQ(profile->colorMatrix1()[0] != 0.0, c.matrix);
        // Where only the first matrix entry is damaged, the second matrix still serves, so a
        // result is expected if either one was read. A matrix that was not read has 0 as its first
        // element.
        EXPECT_EQ(profile->interpolatedColorMatrix(m), c.matrix || profile->colorMatrix2()[0]);
        // One point alone would be the remains of the odd curve, cut down to whole pairs.
        EXPECT_TRUE(profile->toneCurve().size() != 1);
    }
}

// With one matrix in effect and no curve or map, the evaluation is the DNG one: a ColorMatrix
// equal to XYZ (D50) -> linear sRGB gives Little CMS's XYZ for a linear-sRGB profile.
TEST(ColorProfileDCP, SingleMatrixAgreesWithLittleCmsLinearSrgb) {
    const Profile profile(kRYN_ColorProfileDCP::openFromData(linearSrgbCameraProfile().bytes()));
    profile->setColorTemperature(6500);
    const int width = 50;
    // Three unrelated ramps: the first rises to 64239, the second falls from 65535 to 17662, and
    // the third jumps about through the remainder, so the channels mix in many ratios.
    std::vector<quint16> camera;
    for (int i = 0; i < width; ++i)
        camera.insert(camera.end(),
                      {quint16(i * 1311), quint16(65535 - i * 977), quint16((i * 7919) % 65536)});
    // Both outputs get their full size here, because the images and Little CMS write straight into
    // these buffers.
    std::vector<quint16> ours(camera.size()), theirs(camera.size());
    const Image in(kRYN_createColorImageOnBuffer(camera.data(), width, 1, kRYN_fourCC("RGB "), 16,
                                                 3, 0, false));
    const Image out(
        kRYN_createColorImageOnBuffer(ours.data(), width, 1, kRYN_fourCC("XYZ "), 16, 3, 0, false));
    ASSERT_TRUE(profile->apply(in.get(), out.get(), nullptr));

    cmsHPROFILE srgb = createLinearSrgb();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, xyz, TYPE_XYZ_16,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    ASSERT_NE(transform, nullptr);
    cmsDoTransform(transform, camera.data(), theirs.data(), cmsUInt32Number(width));
    cmsDeleteTransform(transform);
    cmsCloseProfile(xyz);
    cmsCloseProfile(srgb);
    // In 16-bit XYZ the value 1.0 is 32768, so two units are about 6e-5.
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], 2) << i;
}

TEST(ColorProfileDCP, ApplyWithCurveAndMap) {
    DcpTestWriter plain = linearSrgbCameraProfile();
    DcpTestWriter curved = linearSrgbCameraProfile();
    curved.addFloats(50940, {0, 0, 1, 1});
    DcpTestWriter mapped = linearSrgbCameraProfile();
    mapped.addLongs(50937, {6, 3, 1});
    // One triple for each of the 6 x 3 x 1 points, 54 floats in all.
    std::vector<float> identity;
    for (int i = 0; i < 6 * 3; ++i)
        identity.insert(identity.end(), {0, 1, 1});
    mapped.addFloats(50938, identity);
    // Four 8-bit pixels: white, a blue, black and a strong red.
    const quint8 camera[] = {255, 255, 255, 40, 120, 200, 0, 0, 0, 250, 10, 10};
    const int width = 4;
    std::vector<std::vector<quint16>> results;
    // Goes over pointers so that the writers are not copied. The results keep this order, so index
    // 0 is the plain profile, 1 the one with a curve and 2 the one with a map.
    for (const DcpTestWriter* writer : {&plain, &curved, &mapped}) {
        const Profile profile(kRYN_ColorProfileDCP::openFromData(writer->bytes()));
        std::vector<quint16> words(12);
        // The buffer call takes a non-const pointer; the image is only the source of the
        // conversion.
        const Image in(kRYN_createColorImageOnBuffer(const_cast<quint8*>(camera), width, 1,
                                                     kRYN_fourCC("RGB "), 8, 3, 0, false));
        const Image out(kRYN_createColorImageOnBuffer(words.data(), width, 1, kRYN_fourCC("XYZ "),
                                                      16, 3, 0, false));
        ASSERT_TRUE(profile->apply(in.get(), out.get(), nullptr));
        results.push_back(words);
    }
    // White reaches X = 0.9642 unclipped; the curve (0, 0), (1, 1) keeps values below 1 and
    // clips what lies above (Z of blue-heavy colours stays below 1 here).
    EXPECT_NEAR(results[0][0], 0.9642 * 32768, 2);
    EXPECT_EQ(results[0], results[1]);
    // Index 6 is X of the third pixel, the black one.
    EXPECT_EQ(results[0][6], 0);
    // A map of shift 0 and scale 1 changes nothing beyond rounding.
    for (size_t i = 0; i < results[0].size(); ++i)
        EXPECT_NEAR(results[2][i], results[0][i], 1) << i;
}

TEST(ColorProfileDCP, ApplyRefusesUnfitImages) {
    const Profile profile(kRYN_ColorProfileDCP::openFromData(linearSrgbCameraProfile().bytes()));
    const Profile noMatrix(kRYN_ColorProfileDCP::openFromData(DcpTestWriter().bytes()));
    struct Case {
        const char* name;
        const kRYN_ColorProfileDCP* profile;
        int width1, channels1, bits1;
        const char* space1;
        int width2, bits2;
        const char* space2;
        bool succeeds;
    };
    // Each refused row departs from an accepted one in a single property: channel count, width,
    // depth or space of the destination, source space, or the matrix. A fourth source channel and
    // a 12-bit source are accepted.
    const Case cases[] = {
        {"fits", profile.get(), 4, 3, 16, "RGB ", 4, 16, "XYZ ", true},
        {"8-bit camera values", profile.get(), 4, 3, 8, "RGB ", 4, 16, "XYZ ", true},
        {"four channels", profile.get(), 4, 4, 8, "RGB ", 4, 16, "XYZ ", true},
        {"two channels", profile.get(), 4, 2, 8, "RGB ", 4, 16, "XYZ ", false},
        {"unequal widths", profile.get(), 4, 3, 8, "RGB ", 5, 16, "XYZ ", false},
        {"8-bit XYZ", profile.get(), 4, 3, 8, "RGB ", 4, 8, "XYZ ", false},
        {"Lab destination", profile.get(), 4, 3, 8, "RGB ", 4, 16, "Lab ", false},
        {"CMYK source", profile.get(), 4, 3, 8, "CMYK", 4, 16, "XYZ ", false},
        {"12-bit source", profile.get(), 4, 3, 12, "RGB ", 4, 16, "XYZ ", true},
        {"no matrix", noMatrix.get(), 4, 3, 8, "RGB ", 4, 16, "XYZ ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image in(
            kRYN_createColorImage(c.width1, 2, fourCC(c.space1), c.bits1, c.channels1, 0, false));
        const Image out(kRYN_createColorImage(c.width2, 2, fourCC(c.space2), c.bits2, 3, 0, false));
        // Gives the source defined contents in both of its rows, as the accepted cases really read
        // them.
        std::memset(in->rowAddress(0), 0x40, size_t(in->rowStride() * 2));
        EXPECT_EQ(c.profile->apply(in.get(), out.get(), nullptr), c.succeeds);
    }
    EXPECT_FALSE(profile->apply(nullptr, nullptr, nullptr));
}

} // namespace
