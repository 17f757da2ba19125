#pragma once

#include "data/ProfileData.h"
#include "requests/BuildOptions.h"

#include <cstdint>

// The two writers that turn a filled ProfileData into an ICC input profile when the builder does
// not write it itself. Both write to `path` (a bare name, without '/' or '\\', goes into the
// colour directory) or, when `outBuffer` and `outSize` are both given, into a new block stored
// in *outBuffer (from calloc; the caller releases it with free()) with the profile's size in
// *outSize. On any failure in memory mode *outBuffer is null and *outSize 0, and no file is left
// behind in file mode. The options give the 'cprt' text (copyright), the Exif text and the wofl
// text (jobText); `options` may be null (empty copyright, no Exif or wofl). The record's tables
// stay with the record (FreeProfileTables).

// Matrix-and-gamma profile from the record's modelMatrix and the first three channel gammas
// (`gammas` may be null: gamma 1.0). To a file: version 2.0, PCS 'XYZ ', colorants and one-gamma
// tone curves. In memory: version 4.3 with an 'mAB ' A2B0 and the profile ID, in a block of
// 200000 bytes. Returns 0, -108, 1 (file not created or not written whole, or the profile larger
// than the block), -1 when the record's data space is not 'RGB '.
int16_t WriteMatrixProfile(ProfileData* data, const char* path, uint32_t cmmSignature,
                           const BuildOptions* options, float gammas[4], uint8_t** outBuffer,
                           uint32_t* outSize);

// 16-bit look-up-table profile (version 2.0, PCS 'Lab ') from the grid that the look-up-table
// builder left in the record's first lut record (3 x 33^3 entries for 'RGB ' and 'Lab ' data,
// 3 x 17^4 for 'CMYK', in gridBytes). Input tables are 4096-entry gamma curves: the first three
// channel gammas are set to 1.0; for CMYK each channel takes the reciprocal of its gamma (the
// fourth keeps the caller's). The creator is always 'kRYN' and `cmmSignature` is not written.
// Returns 0, -108, 1, -32766 for another data space, -1 when the grid is missing or of another
// size.
int16_t WriteLutProfile(ProfileData* data, const char* path, uint32_t cmmSignature,
                        const BuildOptions* options, float gammas[4], uint8_t** outBuffer,
                        uint32_t* outSize);
