#pragma once

#include "data/MeasurementSet.h"

#include <cstddef>
#include <cstdint>

// The engine's tolerant reader of CGATS (IT8-style) measurement and reference files. Numbers
// are read in the C locale whatever the process locale. Nothing here throws.

// Fills `set` from the file at `path` (names ending in ".CIEX", any case, hold inverted bytes).
// Returns 0, -108 when memory runs out, -1 when the file cannot be opened or read whole (the set
// is untouched then), or -32746 when a value is missing, not a finite number, out of range or
// written with a decimal comma (the set is left without records, the line and field named on
// standard error). A file without data lines gives an empty set and 0.
int16_t ReadCGATSMeasurements(const char* path, MeasurementSet& set);

// Copies the line after the first line beginning with "BEGIN_COMMENT" (with its line end)
// into `buffer`, cut to `capacity` - 1 bytes and NUL-terminated. 0 when found, -1 when not or
// when the file cannot be opened (buffer untouched then), -108 out of memory.
int16_t ReadCGATSComment(const char* path, char* buffer, std::size_t capacity);

// Whether `text` occurs in the bytes of the file; false when the file cannot be read.
bool FileContainsText(const char* path, const char* text);

// Finds the first occurrence of `key` in the file that does not end a longer name ("CameraModel="
// is not found in "UniqueCameraModel="). The value is the text after it up to the
// next line feed or tab (a carriage return stays in it), or, when a single quote follows the
// key, the text inside the quotes. At most `capacity` - 1 bytes are copied and the copy is
// NUL-terminated. 0 on success; -1 when the key is absent, no terminator follows before the end
// of the file, or the file cannot be opened (buffer untouched); -108 out of memory.
int16_t ReadFileKeyValue(const char* path, const char* key, char* buffer, std::size_t capacity);
