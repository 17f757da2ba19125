// The display path of chart photos: a 20 MP 16-bit RGB image to 8-bit RGB through two
// matrix/shaper profiles, by the colour world and by Little CMS's own cmsDoTransform on the same
// buffers, profiles and flags; then the camera-profile evaluation of 20 MP into 16-bit XYZ
// without a map and with a 90 x 30 x 1 hue/saturation map.

#include "DcpTestWriter.h"
#include "RgbTestProfiles.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorProfileDCP.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorWorld_Lcms.h"

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs the work `runs` times, sorts the times and returns the one at index runs / 2, so that a
// single disturbed run does not count: three runs give index 1, an even number gives the upper of
// the two middle times. `runs` must be at least 1, since the element is read without a check for
// an empty list.
template <typename Work> double medianSeconds(int runs, const Work& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    // Exactly 19,961,856 pixels, so the speeds below are computed from 19.96 MP.
    const int width = 5472, height = 3648; // 20 MP
    const double megapixels = double(width) * height / 1e6;
    const QByteArray wide = wideGamutProfile();
    const QByteArray srgb = colourtest::savedAndClosed(cmsCreate_sRGBProfile());
    std::unique_ptr<kRYN_ColorProfileIF> source(kRYN_openColorProfileFromData(wide));
    std::unique_ptr<kRYN_ColorProfileIF> destination(kRYN_openColorProfileFromData(srgb));
    std::unique_ptr<kRYN_ColorWorld_Lcms> world(
        kRYN_ColorWorld_Lcms::create(source.get(), destination.get(), 0));
    std::unique_ptr<kRYN_ColorImageIF> in(
        kRYN_createColorImage(width, height, kRYN_fourCC("RGB "), 16, 3, 0, false));
    std::unique_ptr<kRYN_ColorImageIF> out(
        kRYN_createColorImage(width, height, kRYN_fourCC("RGB "), 8, 3, 0, false));
    if (!world || !in || !out)
        return 0;
    auto* samples = reinterpret_cast<quint16*>(in->rowAddress(0));
    // Keeps bits 16 to 31 of the product as the sample: index 1 gives 40503, index 2 gives 15470.
    // Neighbouring pixels therefore differ, and the pixel cache of Little CMS hardly ever gets a
    // hit. The index runs on from row 0 across the whole image, which needs rows without padding
    // between them.
    for (size_t i = 0; i < size_t(width) * height * 3; ++i)
        samples[i] = quint16(i * 2654435761u >> 16);

    const double ours = medianSeconds(3, [&] { world->transformImage(in.get(), out.get()); });
    cmsHPROFILE a = cmsOpenProfileFromMem(wide.constData(), cmsUInt32Number(wide.size()));
    cmsHPROFILE b = cmsOpenProfileFromMem(srgb.constData(), cmsUInt32Number(srgb.size()));
    // Created outside the timed work, as the colour world was, so that both sides are timed on
    // pixel conversion alone.
    cmsHTRANSFORM transform = cmsCreateTransform(a, TYPE_RGB_16, b, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_HIGHRESPRECALC);
    const double reference = medianSeconds(3, [&] {
        cmsDoTransform(transform, in->rowAddress(0), out->rowAddress(0),
                       cmsUInt32Number(width) * cmsUInt32Number(height));
    });
    cmsDeleteTransform(transform);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    std::printf("20 MP RGB16 -> RGB8, matrix/shaper profiles\n");
    std::printf("  transformImage   %8.1f MP/s\n", megapixels / ours);
    std::printf("  cmsDoTransform   %8.1f MP/s\n", megapixels / reference);
    // Seconds are divided the other way round from speeds: 0.9 s for Little CMS and 1.0 s for the
    // colour world give 0.90, and above 1 the colour world is the faster.
    std::printf("  ratio            %8.2f (goal: at least 0.90)\n", reference / ours);

    std::unique_ptr<kRYN_ColorImageIF> xyz(
        kRYN_createColorImage(width, height, kRYN_fourCC("XYZ "), 16, 3, 0, false));
    DcpTestWriter plain;
    const double matrix[9] = {3.1339, -1.6169, -0.4907, -0.9788, 1.9161,
                              0.0335, 0.0719,  -0.2290, 1.4052};
    plain.addMatrix(50721, matrix);
    // The copy is taken after the matrix is added, so the two profiles differ just in the map.
    DcpTestWriter mapped = plain;
    mapped.addLongs(50937, {90, 30, 1});
    std::vector<float> map;
    // Adds 2700 entries of three floats: a hue shift from -3 to 3, a saturation factor from 1.00
    // to 1.04 and a value factor of 1. Entry 8 is -2, 1.03, 1.
    for (int i = 0; i < 90 * 30; ++i)
        map.insert(map.end(), {float(i % 7) - 3.0f, 1.0f + float(i % 5) * 0.01f, 1.0f});
    mapped.addFloats(50938, map);
    std::printf("20 MP camera RGB16 -> XYZ16 through a camera profile\n");
    for (const auto& [name, writer] :
         {std::make_pair("no map", &plain), std::make_pair("90 x 30 x 1 map", &mapped)}) {
        std::unique_ptr<kRYN_ColorProfileDCP> camera(
            kRYN_ColorProfileDCP::openFromData(writer->bytes()));
        const double seconds =
            medianSeconds(3, [&] { camera->apply(in.get(), xyz.get(), nullptr); });
        std::printf("  %-16s %8.1f MP/s\n", name, megapixels / seconds);
    }
    return 0;
}
