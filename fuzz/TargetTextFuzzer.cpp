#include "FuzzInput.h"
#include "base/ResultCodes.h"
#include "data/ProfileData.h"
#include "writers/ProfileWriter.h"

#include <lcms2.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct RecordDeleter {
    void operator()(ProfileData* data) const {
        FreeProfileTables(data);
        delete data;
    }
};

constexpr float kMatrix[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                              0.0606f, 0.0139f, 0.0971f, 0.7141f};

} // namespace

// The target text a builder embeds in its profile, read from the dump file it names, then written
// as the profile's 'targ' element: Little CMS must read the profile back with the element whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "CamData.CIE");
    std::unique_ptr<ProfileData, RecordDeleter> record(new ProfileData());
    record->dataColourSpace = FourCC("RGB ");
    record->pcs = FourCC("XYZ ");
    record->lutAtoBUsed[0] = 1;
    int16_t result = -1;
    ProfileWriter writer(record.get(), &result);
    FUZZ_CHECK(result == EngineResult::Success);
    std::memcpy(record->matrix, kMatrix, sizeof kMatrix);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 3; ++i)
            record->colorants[c][i] = kMatrix[3 * i + c];
        record->trc[c][0] = 2200;
    }
    FUZZ_CHECK(writer.loadTargetText(path.c_str()) == EngineResult::Success);
    FUZZ_CHECK(record->targetText && std::strlen(record->targetText) <= size);

    std::vector<uint8_t> block(size + 65536);
    uint32_t written = static_cast<uint32_t>(block.size());
    FUZZ_CHECK(writer.writeICC(nullptr, FourCC("kRYN"), "c", nullptr, nullptr, true, false, false,
                               block.data(), &written) == EngineResult::Success);
    cmsHPROFILE profile = cmsOpenProfileFromMem(block.data(), written);
    FUZZ_CHECK(profile);
    FUZZ_CHECK(cmsIsTag(profile, cmsSigCharTargetTag));
    cmsCloseProfile(profile);
    return 0;
}
