#include "FuzzInput.h"
#include "base/ResultCodes.h"
#include "data/CgatsReader.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void checkSet(const MeasurementSet& set) {
    FUZZ_CHECK(set.count >= 0);
    FUZZ_CHECK(set.count == 0 || set.records);
    FUZZ_CHECK(set.channelCount <= 9);
    for (int32_t i = 0; i < set.count; ++i) {
        const MeasurementRecord& record = set.records[i];
        FUZZ_CHECK(std::memchr(record.identifier, '\0', sizeof record.identifier));
        FUZZ_CHECK(std::memchr(record.flags, '\0', sizeof record.flags));
        if (record.spectrum.step != 0)
            FUZZ_CHECK(SpectralRecordCount(record.spectrum) <= kSpectralRecordCapacity);
    }
}

// A refusal (a value missing, not a number, out of range, with a decimal comma) is a valid
// outcome and leaves no records; a set read is whole.
void checkRead(int16_t result, const MeasurementSet& set) {
    FUZZ_CHECK(result == EngineResult::Success || result == EngineResult::BadValue ||
               result == EngineResult::OutOfMemory);
    if (result == EngineResult::BadValue)
        FUZZ_CHECK(set.count == 0);
    checkSet(set);
}

void checkText(const char* buffer, std::size_t capacity) {
    FUZZ_CHECK(std::memchr(buffer, '\0', capacity));
}

} // namespace

// The engine's CGATS reader and its two small helpers, fed a file as the profiling run does. A
// file whose size is a multiple of eight is also read under a ".CIEX" name with its bytes inverted,
// so that the inverted storage reads the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size, "input.txt");
    {
        MeasurementSet set;
        checkRead(ReadCGATSMeasurements(path.c_str(), set), set);
    }
    if (size % 8 == 0) {
        std::vector<uint8_t> inverted(data, data + size);
        for (uint8_t& byte : inverted)
            byte = static_cast<uint8_t>(~byte);
        const std::string ciex = FuzzInputFile::write(inverted.data(), size, "input.CIEX");
        MeasurementSet set;
        checkRead(ReadCGATSMeasurements(ciex.c_str(), set), set);
    }

    char comment[64];
    if (ReadCGATSComment(path.c_str(), comment, sizeof comment) == 0)
        checkText(comment, sizeof comment);
    for (const char* key : {"MaxValue=", "Make=", "CameraModel="}) {
        char value[16];
        if (ReadFileKeyValue(path.c_str(), key, value, sizeof value) == 0)
            checkText(value, sizeof value);
    }
    FileContainsText(path.c_str(), "BY_COLUMNS");
    return 0;
}
