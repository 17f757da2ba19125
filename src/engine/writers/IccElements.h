#pragma once

#include "data/ProfileData.h"
#include "writers/IccSink.h"

#include <cstdint>

// Encoders of the ICC header and of every element type the engine writes. Each element writer
// writes one element at the sink's cursor (which the caller keeps at a multiple of 4) and leaves
// the cursor right after its data, unpadded; the caller pads.

// v x 65536 rounded half away from zero; values beyond the s15Fixed16 range are clamped, NaN
// gives 0.
int32_t floatToS15Fixed16(double value);

// The u8Fixed8Number: value x 256 rounded to the nearest integer (clamped to 0 .. 255.996),
// integer part first.
void writeU8Fixed8(IccSink& sink, double value);

// The local time (not UTC) as year, month, day, hour, minute, second, 16 bits each.
void writeDateTime(IccSink& sink);

// The fields of a profile header that differ between profiles.
struct IccHeaderFields {
    uint32_t version; // 0x02000000 or 0x04300000
    uint32_t deviceClass;
    uint32_t dataColourSpace;
    uint32_t pcs;
    uint32_t deviceAttributes[2];
    uint32_t creator;
};

// The 128-byte header: size 0 (the caller writes it last), CMM 'appl', the date, 'acsp',
// platform 'APPL', flags, manufacturer, model and intent 0, the D50 PCS illuminant, profile ID 0.
void writeProfileHeader(IccSink& sink, const IccHeaderFields& fields);

// textDescriptionType: ASCII text, empty Unicode part, ScriptCode copy cut to its 67-byte field.
// n + 91 bytes for a text of n characters. A character outside 7-bit ASCII, in UTF-8 or as one
// byte, is written as one "?".
void writeDescTag(IccSink& sink, const char* description);
// textType: the text and its NUL; a byte outside 7-bit ASCII is written as "?".
void writeTextTag(IccSink& sink, const char* text);
// multiLocalizedUnicodeType, one 'enUS' record; the text's bytes are taken as Latin-1.
void writeMlucTag(IccSink& sink, const char* text);
void writeXYZTag(IccSink& sink, const float xyz[3]);
// curveType: a count of 1 is a gamma times 1000 written as u8Fixed8; more entries are written as
// they are. A missing table is written as zero entries.
void writeCurvTag(IccSink& sink, uint32_t count, const uint16_t* table);
// lut8Type or lut16Type with the identity matrix; missing tables or grid are written as zeros.
void writeLutTag(IccSink& sink, const LutRecord& record);
// lutAtoBType: B curves, matrix, M curves, grid, A curves, each part 4-byte aligned.
void writeLutAtoBTag(IccSink& sink, const LutAtoBRecord& record);
// Private 'data' element with the nine matrix values as big-endian IEEE-754 singles.
void writePrivateMatrixTag(IccSink& sink, const float matrix[9]);
