/*
 * Writes the input to a file, has the engine read it into a zeroed struct, and aborts if the
 * status or the fields checked leave their allowed range.
 */
#include "FuzzInput.h"
#include "data/ScanPrefs.h"

#include <cstring>

// The engine's parameter file, read from a path as the profiling run hands it over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzInputFile::write(data, size);
    ScanPrefs prefs{};
    const ScanPrefsReadStatus status = ReadScanPrefsFile(path.c_str(), prefs);
    FUZZ_CHECK(status == ScanPrefsReadStatus::Read || status == ScanPrefsReadStatus::TooLarge);
    // Without a terminator inside the array, string functions would run past its end.
    FUZZ_CHECK(std::memchr(prefs.added_point_file, '\0', sizeof prefs.added_point_file));
    FUZZ_CHECK(prefs.poly_quality >= 0 && prefs.poly_quality <= 5);
    for (uint8_t flag : {prefs.map_relative, prefs.map_absolute, prefs.map_in_XYZ,
                         prefs.iterate_on_gamma, prefs.addWhitePoints, prefs.xyMapping})
        FUZZ_CHECK(flag <= 1);
    return 0;
}
