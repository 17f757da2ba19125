// Time to list the installed input profiles (done at every start-up) over 200 generated profiles,
// beside a plain Little CMS loop over the same files: open, header, description.

#include "BenchTiming.h"
#include "kRYN_ColorFactories.h"

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fills set0 to set9 with count ICC files and returns their paths. Class cycles by 3 and colour
// space by 4, so the pairs repeat every 12 files. Of 200 profiles, those with i % 3 == 0 are input
// profiles: 0, 3, ... 198, which makes 67.
std::vector<std::string> makeProfiles(const fs::path& folder, int count) {
    const cmsProfileClassSignature classes[] = {cmsSigInputClass, cmsSigDisplayClass,
                                                cmsSigOutputClass};
    const cmsColorSpaceSignature spaces[] = {cmsSigRgbData, cmsSigCmykData, cmsSigLabData,
                                             cmsSigGrayData};
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path sub = folder / ("set" + std::to_string(i % 10));
        fs::create_directories(sub);
        const std::string path = (sub / ("profile-" + std::to_string(i) + ".icc")).string();
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        // Only header fields change; the tags stay those of the sRGB profile, so every file keeps
        // a description to read.
        cmsSetDeviceClass(profile, classes[i % 3]);
        cmsSetColorSpace(profile, spaces[i % 4]);
        cmsSaveProfileToFile(profile, path.c_str());
        cmsCloseProfile(profile);
        paths.push_back(path);
    }
    return paths;
}

} // namespace

int main() {
    // mkdtemp writes the unique name over the X characters, so the pattern must be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "velmor-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 0;
    const fs::path home = pattern;
    // Set before the first listing call, so lookups that follow these variables land in the
    // temporary folder.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const std::vector<std::string> paths = makeProfiles(home / "data" / "icc", 200);

    std::size_t listed = 0;
    const double ours = medianMs(5, [&] { listed = kRYN_getInputProfileList({}).size(); });
    std::size_t inputs = 0;
    const double reference = medianMs(5, [&] {
        // Restarted in each timed run; otherwise five runs over 67 input profiles would print 335.
        inputs = 0;
        char text[256];
        for (const std::string& path : paths) {
            // A file that cannot be opened gives a null handle: it is skipped, with nothing to
            // close.
            cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
            if (!profile)
                continue;
            if (cmsGetDeviceClass(profile) == cmsSigInputClass && cmsGetColorSpace(profile)) {
                cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
                ++inputs;
            }
            cmsCloseProfile(profile);
        }
    });

    std::printf("kRYN_getInputProfileList, 200 profiles (%zu listed): %.2f ms (median of 5)\n",
                listed, ours);
    std::printf("Little CMS open + header + description (%zu inputs): %.2f ms (median of 5)\n",
                inputs, reference);
    std::printf("ratio: %.2f\n", reference > 0 ? ours / reference : 0.0);
    // With an error code, a failed removal does not throw after the figures are printed.
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
