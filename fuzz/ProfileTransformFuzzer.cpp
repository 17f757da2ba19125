#include "FuzzColourImage.h"
#include "FuzzInput.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorWorldIF.h"

#include <QByteArray>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using Profile = std::unique_ptr<kRYN_ColorProfileIF>;

// A profile Little CMS makes, through the colour core as any other profile arrives.
Profile fromLittleCms(cmsHPROFILE handle) {
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (cmsSaveProfileToMem(handle, nullptr, &size)) {
        bytes.resize(static_cast<int>(size));
        cmsSaveProfileToMem(handle, bytes.data(), &size);
    }
    cmsCloseProfile(handle);
    return Profile(kRYN_openColorProfileFromData(bytes));
}

// Every conversion the program makes through a match of the hostile profile and a sound one.
void convert(kRYN_ColorMatchIF& match) {
    const double rgb[9] = {0, 0, 0, 1, 1, 1, 0.2, 0.5, 0.8};
    const double lab[9] = {0, 0, 0, 100, 0, 0, 50, 60, -40};
    const double xyz[9] = {0, 0, 0, 96.42, 100, 82.49, 20, 30, 40};
    double out[12];
    match.rgbToLab(rgb, out, 3);
    match.labToRGB(lab, out, 3);
    match.rgbToXYZ(rgb, out, 3, true, true);
    match.xyzToRGB(xyz, out, 3, false, false);
    match.rgbToRGB(rgb, out, 3);
    match.cmykToLab(lab, out, 2);
    const std::unique_ptr<kRYN_ColorImageIF> source = makeFuzzSampleImage();
    const std::unique_ptr<kRYN_ColorImageIF> destination = makeFuzzDestinationImage(kRYN_fourCC("RGB "));
    if (!source || !destination)
        return;
    const double whiteBalance[3] = {2.0, 1.0, 1.5};
    match.matchColorImage(source.get(), destination.get(), whiteBalance);
}

} // namespace

// Transforms built from hostile ICC profiles and DNG camera profiles ("IIRC"): the colour core's
// open, match and world paths in both directions against sRGB or L*a*b*, with colours and a
// small image converted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The built-in profiles the matches open are installed in a colour directory of this
    // process's own, in its private folder (in memory when the fuzzing script can have it).
    static const bool prepared = [] {
        kRYN_setProfileReadOnly(true);
        const std::string marker = FuzzInputFile::write(nullptr, 0, "colour-home");
        setenv("XDG_DATA_HOME", std::filesystem::path(marker).parent_path().c_str(), 1);
        return true;
    }();
    (void)prepared;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Profile hostile(kRYN_openColorProfileFromData(bytes));
    if (!hostile || !hostile->isValid())
        return 0;
    // One partner and one intent per input, chosen by its last byte: Little CMS takes tens of
    // milliseconds for each transform of some hostile curves, and a match builds a dozen.
    const uint8_t choice = data[size - 1];
    Profile other =
        fromLittleCms(choice & 1 ? cmsCreateLab4Profile(nullptr) : cmsCreate_sRGBProfile());
    if (!other)
        return 0;
    const int intent = choice & 2 ? 3 : 0;
    if (std::unique_ptr<kRYN_ColorMatchIF> match{
            kRYN_createColorMatch(hostile.get(), other.get(), intent)})
        convert(*match);
    if (std::unique_ptr<kRYN_ColorMatchIF> match{
            kRYN_createColorMatch(other.get(), hostile.get(), intent)})
        convert(*match);
    if (std::unique_ptr<kRYN_ColorWorldIF> world{
            kRYN_createColorWorld(hostile.get(), other.get(), intent)}) {
        const double in[6] = {0, 0, 0, 0.5, 0.5, 0.5};
        double out[8];
        world->rgbToLab(in, out, 2);
        world->rgbToXYZ(in, out, 2);
        world->labToRGB(in, out, 2);
        world->cmykToLab(in, out, 1);
    }
    return 0;
}
