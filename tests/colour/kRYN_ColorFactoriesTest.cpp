/*
 * Checks the free functions that sort colour data by kind: channel counts from a colour space
 * signature, rounding, and the choice between the ICC reader and the camera profile reader. Bytes
 * in memory are judged by their first characters, a file by its extension. Whichever reader is
 * picked, the result is used through one interface, and copying a profile keeps its kind. The
 * factories hand over raw pointers that the caller must own, hence the unique_ptr around each
 * result.
 */
#include "kRYN_ColorFactories.h"
#include "ColourFixtures.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace colourtest;

TEST(ColorFactories, ChannelCountsOfColourSpaces) {
    struct Case {
        const char* space;
        int channels;
        bool nColor;
    };
    // The first character of the CLR names is read as a hexadecimal digit, so ACLR is 10 and FCLR
    // 15, while G is no such digit. Counts below 5 are refused in this form, and the MCH form ends
    // at 8.
    const Case cases[] = {
        {"GRAY", 1, false}, {"RGB ", 3, false}, {"Lab ", 3, false}, {"XYZ ", 3, false},
        {"CMY ", 3, false}, {"CMYK", 4, false}, {"2CLR", 0, false}, {"4CLR", 0, false},
        {"5CLR", 5, true},  {"9CLR", 9, true},  {"ACLR", 10, true}, {"FCLR", 15, true},
        {"GCLR", 0, false}, {"MCH5", 5, true},  {"MCH7", 7, true},  {"MCH8", 8, true},
        {"MCH9", 0, false}, {"MCH4", 0, false}, {"HSV ", 0, false}, {"YCbr", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        // The first character goes to the highest byte, so "GRAY" becomes 0x47524159. The step
        // through quint8 keeps a negative char from spreading its sign over the upper bits.
        const quint32 s = (quint32(quint8(c.space[0])) << 24) |
                          (quint32(quint8(c.space[1])) << 16) | (quint32(quint8(c.space[2])) << 8) |
                          quint32(quint8(c.space[3]));
        EXPECT_EQ(kRYN_channelCountOfColorSpace(s), c.channels);
        EXPECT_EQ(kRYN_isNColorSpace(s), c.nColor);
    }
}

TEST(ColorFactories, RoundingGoesAwayFromZero) {
    struct Case {
        double x;
        double expected;
    };
    // Halves tell the rule apart from rounding to even, which would give 2 for 2.5. 1e300 fits no
    // integer type, so it must pass through unconverted.
    const Case cases[] = {{-0.5, -1}, {0.49, 0},  {0.5, 1},      {2.5, 3},
                          {-2.5, -3}, {-0.49, 0}, {1e300, 1e300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(kRYN_round(c.x), c.expected);
    }
    // Zero comes back as -0.0, which compares equal to 0; only the sign bit shows it.
    EXPECT_TRUE(std::signbit(kRYN_round(0.0)));
    EXPECT_TRUE(std::isnan(kRYN_round(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ColorFactories, CameraProfilesGoToTheirOwnReader) {
    ScopedHome home;
    const QByteArray icc = rgbProfile(sig("scnr"), "Camera");
    struct Case {
        const char* what;
        QByteArray bytes;
        bool opens;
        bool dcp;
    };
    // In memory a camera profile needs "IIRC" and at least one byte more. Lengths are given where
    // the bytes hold a NUL, at which a plain literal would end.
    const Case cases[] = {
        {"ICC bytes", icc, true, false},
        {"IIRC and more: a camera profile", QByteArray("IIRC\x08", 5), true, true},
        {"IIRC alone: the ICC reader refuses it", QByteArray("IIRC"), false, false},
        {"MM: the ICC reader refuses it", QByteArray("MMRC\0\0\0\x08", 8), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfileFromData(c.bytes));
        // Compared before use, since a refused input gives null and the kind can be asked only of
        // an opened profile.
        ASSERT_EQ(profile != nullptr, c.opens);
        if (profile) {
            EXPECT_EQ(profile->isDCP(), c.dcp);
            std::unique_ptr<kRYN_ColorProfileIF> copy(kRYN_copyColorProfile(profile.get()));
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->isDCP(), c.dcp);
        }
    }
    // The extension picks the reader in any case; the whole big-endian camera-profile header
    // ("MMCR", first directory at 8) and an empty directory, not the text up to its first NUL.
    const std::string dcpBytes("MMCR\0\0\0\x08\0\0", 10);
    struct FileCase {
        const char* name;
        std::string bytes;
        bool dcp;
    };
    const FileCase files[] = {
        {"camera.dcp", dcpBytes, true},
        {"camera.DCP", dcpBytes, true},
        {"camera.Dcp", dcpBytes, true},
        {"camera.icc", icc.toStdString(), false},
        // The name decides, not the bytes.
        {"icc-bytes.DCP", icc.toStdString(), true},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kRYN_ColorProfileIF> profile(
            kRYN_openColorProfile(QString::fromStdString(home.dir().write(c.name, c.bytes))));
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->isDCP(), c.dcp);
    }
    // Reopens the file that the loop above wrote.
    std::unique_ptr<kRYN_ColorProfileIF> asIcc(
        kRYN_openColorProfile(QString::fromStdString(home.dir().file("camera.icc"))));
    ASSERT_TRUE(asIcc);
    std::unique_ptr<kRYN_ColorMatchIF> match(kRYN_createColorMatch(asIcc.get(), asIcc.get(), 0));
    EXPECT_TRUE(match);
}

// No profile kind of this system has tone-curve tags to offer or take: both kinds answer false
// and a writable profile is left as it was.
TEST(ColorFactories, NeitherProfileKindReadsOrWritesToneCurveTags) {
    // Write access is granted first, so that a refused write comes from the kind of profile and
    // not from the read-only setting.
    kRYN_setProfileReadOnly(false);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"ICC profile", rgbProfile(sig("mntr"), "Screen")},
        {"camera profile", QByteArray("IIRC\x08\0\0\0\0\0", 10)},
    };
    const QVector<double> curve = {0.0, 0.25, 1.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<kRYN_ColorProfileIF> profile(kRYN_openColorProfileFromData(c.bytes));
        ASSERT_TRUE(profile);
        // Holds the bytes as they were before the calls, for the comparison at the end.
        const QByteArray before = profile->data();
        QVector<double> read;
        double gamma = 1.0;
        EXPECT_FALSE(profile->readCurveTag(sig("rTRC"), &read, &gamma));
        EXPECT_FALSE(profile->writeCurveTag(sig("rTRC"), curve, 2.2));
        EXPECT_TRUE(read.isEmpty());
        EXPECT_EQ(profile->data(), before);
    }
}

} // namespace
