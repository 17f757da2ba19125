/*
 * Tests conversion between two colour profiles, over arrays of doubles, QImages and colour images,
 * with a camera profile as one kind of source. A test hands raw profile pointers to a match, then
 * checks the results against known whites, a second conversion that must agree, or a Little CMS
 * transform. Requests that do not fit the two profiles must return false. ScopedHome is declared
 * first in each test, before the generic profiles are opened, because their colour directory lies
 * under it.
 */
#include "ColourFixtures.h"
#include "RgbTestProfiles.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorProfile_Lcms.h"

#include <QImage>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <vector>

namespace {

using namespace colourtest;
using Profile = std::unique_ptr<kRYN_ColorProfileIF>;
using Match = std::unique_ptr<kRYN_ColorMatchIF>;

Profile builtInSrgb() {
    return Profile(kRYN_openColorProfileFromData(kRYN_ColorProfile_Lcms::builtInSRGBProfile()));
}

// Little CMS's sRGB without its 'chad' tag.
Profile srgbWithoutChad() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    // Passing null data to cmsWriteTag deletes the tag; saving and reopening then gives a profile
    // that lacks it.
    cmsWriteTag(profile, cmsSigChromaticAdaptationTag, nullptr);
    return Profile(kRYN_openColorProfileFromData(savedAndClosed(profile)));
}

// The white shows which path ran: relative to D50 it is about (96.42, 100, 82.49), relative to D65
// about (95.05, 100, 108.88). XYZ is on a scale where Y of white is 100.
TEST(ColorMatch, AdaptationThroughChadGivesTheD65White) {
    ScopedHome home;
    const Profile srgb = builtInSrgb();
    const Profile xyz(kRYN_openGenericXYZProfile());
    const Match match(kRYN_createColorMatch(srgb.get(), xyz.get(), 1));
    ASSERT_TRUE(match);
    const double white[3] = {1, 1, 1};
    double adapted[3], plain[3];
    ASSERT_TRUE(match->rgbToXYZ(white, adapted, 1, true, false));
    EXPECT_NEAR(adapted[0], 95.05, 0.05);
    EXPECT_NEAR(adapted[1], 100.0, 0.05);
    EXPECT_NEAR(adapted[2], 108.88, 0.1);
    // With the fourth argument false the same white stays at D50. Y is 100 for both whites, so X
    // and Z are what tell them apart.
    ASSERT_TRUE(match->rgbToXYZ(white, plain, 1, false, false));
    EXPECT_NEAR(plain[0], 96.42, 0.05);
    EXPECT_NEAR(plain[2], 82.49, 0.05);

    // Without 'chad' the adaptation is the identity.
    const Profile bare = srgbWithoutChad();
    ASSERT_FALSE(bare->readNumberArrayTag(sig("chad"), nullptr));
    const Match unadapted(kRYN_createColorMatch(bare.get(), xyz.get(), 1));
    ASSERT_TRUE(unadapted->rgbToXYZ(white, adapted, 1, true, false));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(adapted[i], plain[i], 1e-9);

    // And back: XYZ to RGB undoes the adaptation through the destination's 'chad'.
    const Match back(kRYN_createColorMatch(xyz.get(), srgb.get(), 1));
    // The call on the profile without 'chad' left the D50 white in adapted, so the D65 white is
    // computed again before the way back.
    ASSERT_TRUE(match->rgbToXYZ(white, adapted, 1, true, false));
    double rgb[3];
    ASSERT_TRUE(back->xyzToRGB(adapted, rgb, 1, true, false));
    for (double v : rgb)
        EXPECT_NEAR(v, 1.0, 2e-3);
}

// The fifth argument of xyzToRGB switches the scale step. The unscaled result serves as the
// reference, and the match picks up a newly written 'lumi' without being created again.
TEST(ColorMatch, LuminanceScale) {
    ScopedHome home;
    const Profile xyz(kRYN_openGenericXYZProfile());
    cmsHPROFILE withLumi = cmsCreate_sRGBProfile();
    const cmsCIEXYZ initial = {76, 80, 66};
    cmsWriteTag(withLumi, cmsSigLuminanceTag, &initial);
    const Profile srgb(kRYN_openColorProfileFromData(savedAndClosed(withLumi)));
    const Match match(kRYN_createColorMatch(xyz.get(), srgb.get(), 1));
    const double in[3] = {20, 21, 18};
    double plain[3], scaled[3];
    ASSERT_TRUE(match->xyzToRGB(in, plain, 1, false, false));

    // A 'lumi' of Y = 0 leaves the scale step out.
    const double dark[3] = {0, 0, 0};
    ASSERT_TRUE(match->writeDestinationXYZTag(sig("lumi"), dark));
    ASSERT_TRUE(match->xyzToRGB(in, scaled, 1, false, true));
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(scaled[i], plain[i]);

    // 50 cd/m2 is 0.5 in units of 100 cd/m2: the input is divided by it.
    const double lumi[3] = {47.5, 50, 41};
    ASSERT_TRUE(match->writeDestinationXYZTag(sig("lumi"), lumi));
    double readBack[3];
    ASSERT_TRUE(match->readDestinationXYZTag(sig("lumi"), readBack));
    EXPECT_NEAR(readBack[1], 50, 0.01);
    // 20 / 0.5 = 40, 21 / 0.5 = 42 and 18 / 0.5 = 36, so converting these without the scale step
    // must give the same RGB as converting the first input with it.
    const double doubled[3] = {40, 42, 36};
    double expected[3];
    ASSERT_TRUE(match->xyzToRGB(in, scaled, 1, false, true));
    ASSERT_TRUE(match->xyzToRGB(doubled, expected, 1, false, false));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(scaled[i], expected[i], 1e-4);
}

// A conversion is refused unless the two profiles have the colour spaces its name asks for, the
// count is above zero and both pointers are set. A refusal leaves the match usable, as toLab
// shows.
TEST(ColorMatch, RequestsMustFitTheProfiles) {
    ScopedHome home;
    const Profile srgb = builtInSrgb();
    const Profile xyz(kRYN_openGenericXYZProfile());
    const Profile lab(kRYN_openGenericLabProfile());
    const Match toXyz(kRYN_createColorMatch(srgb.get(), xyz.get(), 0));
    const Match toLab(kRYN_createColorMatch(srgb.get(), lab.get(), 0));
    // Null profiles still give a match object; its conversions and tag reads fail, and its
    // temperature reads 0.
    const Match none(kRYN_createColorMatch(nullptr, nullptr, 0));
    ASSERT_TRUE(none);
    // Two RGB colours, the second white: after a conversion of both to Lab, out[3] is the L* of
    // white, 100.
    double in[6] = {0.2, 0.4, 0.6, 1, 1, 1}, out[6];
    EXPECT_FALSE(toXyz->rgbToLab(in, out, 1));
    EXPECT_FALSE(toXyz->labToRGB(in, out, 1));
    EXPECT_FALSE(toXyz->rgbToRGB(in, out, 1));
    EXPECT_FALSE(toLab->rgbToLab(in, out, 0));
    EXPECT_FALSE(toLab->rgbToLab(nullptr, out, 1));
    EXPECT_FALSE(toLab->rgbToLab(in, nullptr, 1));
    EXPECT_FALSE(toLab->cmykToLab(in, out, 1));
    EXPECT_FALSE(none->rgbToLab(in, out, 1));
    EXPECT_FALSE(none->rgbToRGBInPlace(in, 1));
    EXPECT_EQ(none->sourceColorTemperature(), 0.0);
    EXPECT_FALSE(none->readSourceXYZTag(sig("wtpt"), out));
    EXPECT_TRUE(toLab->rgbToLab(in, out, 2));
    EXPECT_NEAR(out[3], 100, 0.05);

    // A change of intent rebuilds the world on the next conversion.
    toLab->setRenderingIntent(3);
    double absolute[6];
    EXPECT_TRUE(toLab->rgbToLab(in, absolute, 2));

    // Setters keep the old profile when the new one cannot be had.
    toLab->setDestinationProfile(QStringLiteral("/nonexistent/profile.icc"));
    toLab->setDestinationProfile(static_cast<const kRYN_ColorProfileIF*>(nullptr));
    EXPECT_TRUE(toLab->rgbToLab(in, out, 2));
    // Both ends are swapped on the same match, so the Lab values just written to out go back to
    // RGB. The second colour was white, hence in[3] returns to 1.
    toLab->setSourceProfile(lab.get());
    toLab->setDestinationProfile(srgb.get());
    EXPECT_TRUE(toLab->labToRGB(out, in, 2));
    EXPECT_NEAR(in[3], 1.0, 1e-3);

    const Match srgbToSrgb(kRYN_createColorMatch(srgb.get(), srgb.get(), 1));
    double data[3] = {0.25, 0.5, 0.75};
    ASSERT_TRUE(srgbToSrgb->rgbToRGBInPlace(data, 1));
    EXPECT_NEAR(data[0], 0.25, 1e-4);
    EXPECT_NEAR(data[2], 0.75, 1e-4);
}

TEST(ColorMatch, QImagesAndImageChecks) {
    ScopedHome home;
    const Profile srgb = builtInSrgb();
    const Profile lab(kRYN_openGenericLabProfile());
    const Match match(kRYN_createColorMatch(srgb.get(), srgb.get(), 1));
    QImage source(5, 3, QImage::Format_ARGB32);
    // Alpha 77 here and 11 in the destination show which one survives: matching writes colour and
    // leaves the destination's alpha.
    source.fill(QColor(200, 100, 50, 77));
    QImage destination(5, 3, QImage::Format_ARGB32);
    destination.fill(QColor(0, 0, 0, 11));
    ASSERT_TRUE(match->matchQImage(source, destination));
    const QRgb pixel = destination.pixel(4, 2);
    EXPECT_NEAR(qRed(pixel), 200, 1);
    EXPECT_NEAR(qGreen(pixel), 100, 1);
    EXPECT_NEAR(qBlue(pixel), 50, 1);
    EXPECT_EQ(qAlpha(pixel), 11);

    QImage narrow(4, 3, QImage::Format_ARGB32);
    EXPECT_FALSE(match->matchQImage(source, narrow));
    QImage packed(5, 3, QImage::Format_RGB888);
    EXPECT_FALSE(match->matchQImage(source, packed));

    const Match toLab(kRYN_createColorMatch(srgb.get(), lab.get(), 1));
    EXPECT_FALSE(toLab->matchQImage(source, destination));
    EXPECT_FALSE(toLab->matchColorImage(nullptr, nullptr, nullptr));
}

// A camera profile whose matrix is XYZ -> linear sRGB: camera values are linear sRGB, and the
// match to sRGB gives what Little CMS gives from its linear-sRGB profile.
TEST(ColorMatch, CameraProfileSourceWorksOnImages) {
    ScopedHome home;
    const Profile camera(kRYN_openColorProfileFromData(linearSrgbCameraProfile().bytes()));
    ASSERT_TRUE(camera && camera->isDCP());
    const Profile srgb = builtInSrgb();
    const Match match(kRYN_createColorMatch(camera.get(), srgb.get(), 1));
    match->setSourceColorTemperature(6500);
    EXPECT_EQ(match->sourceColorTemperature(), 6500.0);

    const int width = 40;
    std::vector<quint16> raw;
    // Keeps each channel inside 16 bits over the 40 pixels: red rises from 300 to 58800, green
    // falls from 60000 to 5400, and blue jumps about below 50000, as at i = 13, where 53287 wraps
    // to 3287.
    for (int i = 0; i < width; ++i)
        raw.insert(raw.end(), {quint16(i * 1500 + 300), quint16(60000 - i * 1400),
                               quint16((i * 4099) % 50000)});
    std::vector<quint8> ours(raw.size()), theirs(raw.size());
    const std::unique_ptr<kRYN_ColorImageIF> in(
        kRYN_createColorImageOnBuffer(raw.data(), width, 1, sig("RGB "), 16, 3, 0, false));
    const std::unique_ptr<kRYN_ColorImageIF> out(
        kRYN_createColorImageOnBuffer(ours.data(), width, 1, sig("RGB "), 8, 3, 0, false));
    ASSERT_TRUE(match->matchColorImage(in.get(), out.get(), nullptr));

    cmsHPROFILE linear = createLinearSrgb();
    cmsHPROFILE target = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(linear, TYPE_RGB_16, target, TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsDoTransform(transform, raw.data(), theirs.data(), cmsUInt32Number(width));
    cmsDeleteTransform(transform);
    cmsCloseProfile(linear);
    cmsCloseProfile(target);
    // Index i counts samples, not pixels, so a failure at 7 is the green of pixel 2.
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], theirs[i], 1) << i;

    // Colour arrays have no camera evaluation.
    double rgb[3] = {0.5, 0.5, 0.5}, xyz[3];
    EXPECT_FALSE(match->rgbToXYZ(rgb, xyz, 1, false, false));
    QImage photo(3, 2, QImage::Format_RGB32);
    photo.fill(QColor(128, 64, 32));
    QImage shown(3, 2, QImage::Format_RGB32);
    EXPECT_TRUE(match->matchQImage(photo, shown));
}

TEST(ColorMatch, CameraProfileNeedsTheGenericXyzProfile) {
    // Must exist before the next step: an ordinary file named "data" placed in its directory takes
    // the name, so no directory can be created there.
    ScopedHome home;
    // The colour directory cannot be made, so neither can the generic XYZ profile.
    ASSERT_TRUE(QFile(QString::fromStdString(home.dir().file("data"))).open(QIODevice::WriteOnly));
    ASSERT_EQ(kRYN_openGenericXYZProfile(), nullptr);
    const Profile camera(kRYN_openColorProfileFromData(linearSrgbCameraProfile().bytes()));
    const Profile srgb = builtInSrgb();
    // The match is still created without the generic profile; the failure appears when images are
    // matched.
    const Match match(kRYN_createColorMatch(camera.get(), srgb.get(), 1));
    quint16 raw[3] = {1000, 2000, 3000};
    quint8 out[3];
    const std::unique_ptr<kRYN_ColorImageIF> in(
        kRYN_createColorImageOnBuffer(raw, 1, 1, sig("RGB "), 16, 3, 0, false));
    const std::unique_ptr<kRYN_ColorImageIF> shown(
        kRYN_createColorImageOnBuffer(out, 1, 1, sig("RGB "), 8, 3, 0, false));
    EXPECT_FALSE(match->matchColorImage(in.get(), shown.get(), nullptr));
}

} // namespace
