/*
 * Writes the header and the tag bodies of an ICC profile one after the other into an IccSink.
 * Fractions pass through fixed-point helpers that saturate instead of wrapping, and tables that
 * are null become zeros of the same length, so an element's size depends on its record and not on
 * which tables are present. The writers run straight forward, except the 'mAB ' one, which returns
 * to fill in its offsets once the blocks are placed.
 */
#include "writers/IccElements.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Size of the fixed ScriptCode text field that ends a 'desc' element.
constexpr size_t kScriptCodeField = 67;

// Text elements hold 7-bit ASCII: a byte above it (a caller's UTF-8) is written as "?", which
// keeps every length the tag table was laid out with.
uint8_t asciiByte(char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte < 0x80 ? byte : uint8_t('?');
}

void putAscii(IccSink& sink, const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i)
        sink.put8(asciiByte(text[i]));
}

// Bytes that follow a UTF-8 lead byte; 0 for a byte that leads no sequence.
int utf8Trail(uint8_t lead) {
    // The bytes 0xC0, 0xC1 and those above 0xF4 never occur in valid UTF-8, and 0x80 to 0xBF only
    // continue a sequence; all of them give 0 and so count as single characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return 0;
}

// The text as a description shows it: one "?" for each character outside 7-bit ASCII, whether
// the caller spelt it in UTF-8 or as a single byte.
std::string descriptionAscii(const char* text) {
    std::string ascii;
    for (auto p = reinterpret_cast<const uint8_t*>(text); *p;) {
        const uint8_t lead = *p++;
        if (lead < 0x80) {
            ascii += char(lead);
            continue;
        }
        // Skips only real continuation bytes: C3 A9 becomes one "?", while a single-byte E9
        // followed by "t" also becomes one "?" and keeps the "t". The closing NUL is no
        // continuation byte, so a cut-off sequence cannot carry the loop past the end.
        for (int trail = utf8Trail(lead); trail > 0 && (*p & 0xC0) == 0x80; --trail)
            ++p;
        ascii += '?';
    }
    return ascii;
}

void writeS15Fixed16(IccSink& sink, double value) {
    sink.put32(static_cast<uint32_t>(floatToS15Fixed16(value)));
}

// Writes `count` tables of `entries` 16-bit entries each; missing tables as zeros.
void writeTables16(IccSink& sink, uint16_t* const* tables, uint16_t count, size_t entries) {
    for (uint16_t i = 0; i < count; ++i) {
        if (tables && tables[i])
            sink.put16Array(tables[i], entries);
        else
            sink.putZeros(entries * 2);
    }
}

// Writes `count` tables of 256 bytes each from tables of `tableBytes` bytes.
void writeTables8(IccSink& sink, uint16_t* const* tables, uint16_t count, size_t tableBytes) {
    // The tables are taken as plain bytes despite their pointer type. Shorter ones are filled up
    // with zeros and longer ones cut, since an 'mft1' table has a fixed length of 256.
    const size_t copied = tableBytes < 256 ? tableBytes : 256;
    for (uint16_t i = 0; i < count; ++i) {
        if (tables && tables[i])
            sink.putBytes(tables[i], copied);
        else
            sink.putZeros(copied);
        sink.putZeros(256 - copied);
    }
}

void writeCurves(IccSink& sink, uint16_t* const* tables, uint16_t count, uint16_t tableBytes) {
    for (uint16_t i = 0; i < count; ++i) {
        // A table of two bytes is one entry, which writeCurvTag treats as a gamma and not as a
        // sample.
        writeCurvTag(sink, tableBytes / 2u, tables ? tables[i] : nullptr);
        // A curve takes 12 + 2 x entries bytes, so an odd count leaves two to fill: 257 entries
        // make 526, padded to 528.
        sink.padTo4();
    }
}

} // namespace

// 0.9642 x 65536 = 63189.8 is stored as 63190. NaN has to be caught first, as it would fail both
// limit tests and reach the cast, which is undefined for it. The lower limit is spelt as a
// difference because 2147483648 does not fit an int.
int32_t floatToS15Fixed16(double value) {
    if (std::isnan(value))
        return 0;
    const double scaled = std::round(value * 65536.0); // rounds half away from zero
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(scaled);
}

void writeU8Fixed8(IccSink& sink, double value) {
    double scaled = std::round(value * 256.0);
    // The negated test catches NaN as well as negative values.
    if (!(scaled >= 0.0))
        scaled = 0.0;
    if (scaled > 65535.0)
        scaled = 65535.0;
    sink.put16(static_cast<uint16_t>(scaled));
}

void writeDateTime(IccSink& sink) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The tm structure counts years from 1900 and months from 0.
    sink.put16(static_cast<uint16_t>(local.tm_year + 1900));
    sink.put16(static_cast<uint16_t>(local.tm_mon + 1));
    sink.put16(static_cast<uint16_t>(local.tm_mday));
    sink.put16(static_cast<uint16_t>(local.tm_hour));
    sink.put16(static_cast<uint16_t>(local.tm_min));
    sink.put16(static_cast<uint16_t>(local.tm_sec));
}

// The fields add up to the 128 bytes of an ICC header and are found by position alone, so none may
// be dropped or change width. Size, flags, rendering intent and profile ID go out as zero.
void writeProfileHeader(IccSink& sink, const IccHeaderFields& fields) {
    sink.put32(0);
    sink.put32(FourCC("appl"));
    sink.put32(fields.version);
    sink.put32(fields.deviceClass);
    sink.put32(fields.dataColourSpace);
    sink.put32(fields.pcs);
    writeDateTime(sink);
    sink.put32(FourCC("acsp"));
    sink.put32(FourCC("APPL"));
    sink.putZeros(12); // flags, manufacturer, model
    sink.put32(fields.deviceAttributes[0]);
    sink.put32(fields.deviceAttributes[1]);
    sink.put32(0); // rendering intent
    // The D50 white, the illuminant of the ICC connection space.
    writeS15Fixed16(sink, 0.9642f);
    writeS15Fixed16(sink, 1.0f);
    writeS15Fixed16(sink, 0.8249f);
    sink.put32(fields.creator);
    sink.putZeros(16 + 28); // profile ID, reserved
}

// The length is taken after characters have been replaced, so it matches the bytes written and not
// the caller's text. "Camera" gives 12 + 7 + 8 + 2 + 1 + 67 = 97 bytes.
void writeDescTag(IccSink& sink, const char* description) {
    const std::string ascii = descriptionAscii(description);
    const char* text = ascii.c_str();
    const size_t length = ascii.size();
    sink.put32(FourCC("desc"));
    sink.put32(0);
    sink.put32(static_cast<uint32_t>(length + 1));
    putAscii(sink, text, length + 1);
    sink.put32(0); // Unicode language code
    sink.put32(0); // Unicode count
    sink.put16(0); // ScriptCode code
    // Counts the NUL, so at most 66 characters are copied and the zeros below always supply the
    // terminator. Six characters give a count of 7, six bytes of text and 61 zeros.
    const size_t scriptCount = length + 1 < kScriptCodeField ? length + 1 : kScriptCodeField;
    sink.put8(static_cast<uint8_t>(scriptCount));
    putAscii(sink, text, scriptCount - 1);
    sink.putZeros(kScriptCodeField - (scriptCount - 1));
}

// Each byte above ASCII becomes its own "?" here, so the element is always 8 + strlen + 1 bytes
// long; a two-byte UTF-8 character shows as two marks, unlike in writeDescTag.
void writeTextTag(IccSink& sink, const char* text) {
    sink.put32(FourCC("text"));
    sink.put32(0);
    putAscii(sink, text, std::strlen(text) + 1);
}

void writeMlucTag(IccSink& sink, const char* text) {
    const size_t length = std::strlen(text);
    sink.put32(FourCC("mluc"));
    sink.put32(0);
    sink.put32(1);  // record count
    sink.put32(12); // record size
    sink.put32(FourCC("enUS"));
    sink.put32(static_cast<uint32_t>(2 * length));
    // The 16 bytes up to the record size plus the one 12-byte record.
    sink.put32(28); // string offset
    for (size_t i = 0; i < length; ++i)
        sink.put16(static_cast<uint8_t>(text[i])); // Latin-1 is the first block of UTF-16
}

void writeXYZTag(IccSink& sink, const float xyz[3]) {
    sink.put32(FourCC("XYZ "));
    sink.put32(0);
    for (int i = 0; i < 3; ++i)
        writeS15Fixed16(sink, xyz[i]);
}

// A count of 1 changes the meaning of the table: its entry is a gamma in thousandths, so 2200
// becomes 2.2 and is stored as 563 in 8.8 fixed point. A count of 0 leaves just the 12-byte head,
// which ICC defines as the identity.
void writeCurvTag(IccSink& sink, uint32_t count, const uint16_t* table) {
    sink.put32(FourCC("curv"));
    sink.put32(0);
    sink.put32(count);
    if (count == 1)
        writeU8Fixed8(sink, table ? table[0] / 1000.0 : 0.0);
    else if (table)
        sink.put16Array(table, count);
    else
        sink.putZeros(2 * size_t(count));
}

// Every type other than 'mft1' is written as 'mft2'. Only the 16-bit form stores its table
// lengths.
void writeLutTag(IccSink& sink, const LutRecord& record) {
    const bool sixteenBit = record.type != FourCC("mft1");
    sink.put32(sixteenBit ? FourCC("mft2") : FourCC("mft1"));
    sink.put32(0);
    sink.put8(static_cast<uint8_t>(record.inputChannels));
    sink.put8(static_cast<uint8_t>(record.outputChannels));
    sink.put8(record.gridPoints);
    sink.put8(0);
    for (int i = 0; i < 9; ++i)
        writeS15Fixed16(sink, i % 4 == 0 ? 1.0 : 0.0);
    if (sixteenBit) {
        const uint16_t inputEntries = record.inputTableBytes / 2;
        const uint16_t outputEntries = record.outputTableBytes / 2;
        sink.put16(inputEntries);
        sink.put16(outputEntries);
        writeTables16(sink, record.inputTables, record.inputChannels, inputEntries);
        if (record.grid)
            sink.put16Array(record.grid, record.gridBytes / 2);
        else
            sink.putZeros(record.gridBytes / 2 * 2);
        writeTables16(sink, record.outputTables, record.outputChannels, outputEntries);
    } else {
        writeTables8(sink, record.inputTables, record.inputChannels, record.inputTableBytes);
        if (record.grid)
            sink.putBytes(record.grid, record.gridBytes);
        else
            sink.putZeros(record.gridBytes);
        writeTables8(sink, record.outputTables, record.outputChannels, record.outputTableBytes);
    }
}

// Offsets count from the element's own start, which need not be the sink's. Each is noted just
// before its block is written and stored in the head at the end, so blocks and offset() calls must
// stay paired. The B and M curves follow the output channels and the A curves the input channels,
// since they lie on either side of the grid.
void writeLutAtoBTag(IccSink& sink, const LutAtoBRecord& record) {
    const size_t start = sink.position();
    sink.put32(FourCC("mAB "));
    sink.put32(0);
    sink.put8(static_cast<uint8_t>(record.inputChannels));
    sink.put8(static_cast<uint8_t>(record.outputChannels));
    sink.put16(0);
    sink.putZeros(20); // the five offsets, set below

    const auto offset = [&] { return static_cast<uint32_t>(sink.position() - start); };
    const uint32_t bOffset = offset();
    writeCurves(sink, record.bCurves, record.outputChannels, record.bmCurveBytes);
    const uint32_t matrixOffset = offset();
    for (float value : record.matrix)
        writeS15Fixed16(sink, value);
    const uint32_t mOffset = offset();
    writeCurves(sink, record.mCurves, record.outputChannels, record.bmCurveBytes);
    const uint32_t gridOffset = offset();
    // The grid's head has room for 16 input channels; the unused ones are zero.
    for (int i = 0; i < 16; ++i)
        sink.put8(i < record.inputChannels ? record.gridPoints : 0);
    sink.put8(2); // precision: 16-bit values
    sink.putZeros(3);
    if (record.grid)
        sink.put16Array(record.grid, record.gridBytes / 2);
    else
        sink.putZeros(record.gridBytes / 2 * 2);
    // A grid with an odd number of values ends off a four-byte boundary: 17 points, three channels
    // in and out, make 20 + 29478 = 29498 bytes, two short of the next one.
    sink.padTo4();
    const uint32_t aOffset = offset();
    writeCurves(sink, record.aCurves, record.inputChannels, record.aCurveBytes);

    sink.set32(start + 12, bOffset);
    sink.set32(start + 16, matrixOffset);
    sink.set32(start + 20, mOffset);
    sink.set32(start + 24, gridOffset);
    sink.set32(start + 28, aOffset);
}

void writePrivateMatrixTag(IccSink& sink, const float matrix[9]) {
    sink.put32(FourCC("data"));
    sink.put32(0);
    sink.put32(0x00010000);
    for (int i = 0; i < 9; ++i) {
        // The matrix goes out as raw float bit patterns, so unlike the s15Fixed16 values it is
        // neither rounded nor clamped. The element is 12 + 36 = 48 bytes.
        uint32_t bits;
        std::memcpy(&bits, &matrix[i], sizeof bits);
        sink.put32(bits);
    }
}
