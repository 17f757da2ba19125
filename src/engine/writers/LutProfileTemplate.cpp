/*
 * Builds look-up-table profiles from a start with fixed offsets, followed by tables, grid and
 * texts whose places depend on the data space. The data space and lut record are checked first;
 * then a template is constructed and patched, copied into the block, and the variable parts are
 * appended behind it. Offsets and sizes in the tag table are computed apart from the code that
 * writes the elements, so the two must be changed together. Writing to a file is writing to memory
 * in a temporary buffer, followed by one fwrite.
 */
#include "writers/LutProfileTemplate.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "writers/IccElements.h"
#include "writers/IccSink.h"
#include "writers/ProfileFiles.h"

#include <cstring>

namespace {

constexpr uint32_t kVersion2 = 0x02000000;
constexpr size_t kTagTable = 128;
constexpr size_t kBaseTagCount = 10;
// The fixed elements follow each other without gaps: three XYZ elements of 20 bytes from 384,
// three curve slots of 524 bytes (12 + 2 x 256) from 444, then the white point at 2016. The tag
// table has to end before 384; the 13 entries possible at most end at 128 + 4 + 12 x 13 = 288.
constexpr size_t kColorantOffsets[3] = {384, 404, 424};
constexpr size_t kCurveOffsets[3] = {444, 968, 1492};
constexpr uint32_t kCurveTags[3] = {FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC")};
constexpr size_t kWhiteOffset = 2016;
constexpr size_t kDescOffset = 2124;
constexpr size_t kDescSlot = 268;
// writeDescTag adds 91 bytes to the text, so 177 characters fill the slot exactly. The slot ends
// where the lut element starts: 2124 + 268 = 2392.
constexpr size_t kMaxDescription = kDescSlot - 91;
constexpr size_t kLutOffset = 2392;
constexpr size_t kLutHeaderBytes = 52;
constexpr uint16_t kTableEntries = 4096;
constexpr uint32_t kTableBytes = kTableEntries * 2;
constexpr uint32_t kCurveEntries = 256;

struct Layout {
    uint16_t inputs;
    uint8_t gridPoints;
    uint32_t gridBytes;
    uint32_t lutSize;   // the A2B0 element
    uint32_t textStart; // end of A2B0, rounded up to a multiple of 4
};

// Derives all lut sizes from the data space alone. For an unsupported space it returns false and
// leaves the layout unset.
bool layoutFor(uint32_t space, Layout* layout) {
    if (space == FourCC("RGB ") || space == FourCC("Lab ")) {
        layout->inputs = 3;
        layout->gridPoints = 33;
    } else if (space == FourCC("CMYK")) {
        layout->inputs = 4;
        layout->gridPoints = 17;
    } else {
        return false;
    }
    uint32_t entries = 1;
    for (uint16_t i = 0; i < layout->inputs; ++i)
        entries *= layout->gridPoints;
    // Each grid node holds three 16-bit outputs: 33 x 33 x 33 = 35937 nodes take 215622 bytes, and
    // the 83521 nodes of a CMYK grid take 501126.
    layout->gridBytes = entries * 3 * 2;
    layout->lutSize =
        kLutHeaderBytes + layout->inputs * kTableBytes + layout->gridBytes + 3 * kTableBytes;
    // For RGB the element ends at 2392 + 264826 = 267218, so the texts start at 267220; for CMYK
    // 560914 becomes 560916.
    layout->textStart = (kLutOffset + layout->lutSize + 3) / 4 * 4;
    return true;
}

// Counts 8 bytes before the text and 1 for its NUL, then rounds up: 10 characters need 19 bytes
// and take 20. The result must equal what writeTextTag and padTo4 write, because the tag offsets
// are summed from it.
uint32_t textElementSize(const char* text) {
    return static_cast<uint32_t>((std::strlen(text) + 9 + 3) / 4 * 4);
}

// The trailing texts in their order with their tag signatures; absent ones are null.
struct TrailingText {
    uint32_t signature;
    const char* text;
};
void trailingTexts(const ProfileData* data, const char* cprt, const char* exif, const char* wofl,
                   TrailingText (&texts)[4]) {
    texts[0] = {FourCC("cprt"), cprt ? cprt : ""};
    texts[1] = {FourCC("Exif"), exif};
    texts[2] = {FourCC("wofl"), wofl};
    texts[3] = {FourCC("targ"), data->targetText};
}

// Entry 9, for example, lies at 128 + 4 + 108 = 240. The tag count in front of the entries is left
// to the caller.
void putTagEntry(uint8_t* bytes, size_t index, uint32_t signature, uint32_t offset, uint32_t size) {
    IccSink sink(bytes + kTagTable + 4 + 12 * index, 12);
    sink.put32(signature);
    sink.put32(offset);
    sink.put32(size);
}

// Fills the last 52 bytes of the template (2392 to 2444), so the input tables can follow directly.
void putLutHeader(uint8_t* bytes, uint16_t inputs, uint8_t gridPoints) {
    IccSink sink(bytes + kLutOffset, kLutHeaderBytes);
    sink.put32(FourCC("mft2"));
    sink.put32(0);
    sink.put8(static_cast<uint8_t>(inputs));
    sink.put8(3);
    sink.put8(gridPoints);
    sink.put8(0);
    // Indices 0, 4 and 8 are the diagonal of the identity matrix, with 1.0 as s15Fixed16.
    for (int i = 0; i < 9; ++i)
        sink.put32(i % 4 == 0 ? 0x00010000 : 0);
    sink.put16(kTableEntries);
    sink.put16(kTableEntries);
}

void putXYZ(uint8_t* bytes, size_t offset, const float xyz[3]) {
    IccSink sink(bytes + offset, 20);
    writeXYZTag(sink, xyz);
}

// The writer copies by the layout's counts and the record's grid size, so both must agree before
// any table is read. The match also makes lutProfileSize, which uses the record, give the same
// total as patchLutTemplate, which uses the layout.
bool lutMatches(const LutRecord& lut, const Layout& layout) {
    if (lut.type != FourCC("mft2") || lut.inputChannels != layout.inputs ||
        lut.outputChannels != 3 || lut.gridPoints != layout.gridPoints ||
        lut.inputTableBytes != kTableBytes || lut.outputTableBytes != kTableBytes ||
        lut.gridBytes != layout.gridBytes || !lut.grid || !lut.inputTables || !lut.outputTables)
        return false;
    for (uint16_t i = 0; i < layout.inputs; ++i)
        if (!lut.inputTables[i])
            return false;
    for (uint16_t i = 0; i < 3; ++i)
        if (!lut.outputTables[i])
            return false;
    return true;
}

// 0 when the data space and the first lut record fit the template, else the code to return.
int16_t checkLutProfile(const ProfileData* data, Layout* layout, const char* caller) {
    if (!layoutFor(data->dataColourSpace, layout)) {
        EngineWarning("%s: the data space is not RGB, Lab or CMYK", caller);
        return EngineResult::SpaceNotSupported;
    }
    if (!lutMatches(data->lut[0], *layout)) {
        EngineWarning("%s: the look-up table does not match the profile template", caller);
        return EngineResult::CouldNotStart;
    }
    return EngineResult::Success;
}

} // namespace

LutProfileTemplate::LutProfileTemplate() {
    std::memset(bytes, 0, sizeof bytes);
    IccSink header(bytes, kTagTable);
    writeProfileHeader(
        header,
        {kVersion2, FourCC("scnr"), FourCC("RGB "), FourCC("XYZ "), {0, 0}, FourCC("kRYN")});
    std::memset(bytes + 24, 0, 12); // the template carries no date
    IccSink count(bytes + kTagTable, 4);
    count.put32(kBaseTagCount);
    // Offsets must agree with the constants above. Entries 1 to 3 and 7 stay as set here, while
    // patchLutTemplate rewrites the rest.
    const uint32_t fixedTags[kBaseTagCount][3] = {
        {FourCC("desc"), 2124, 260},   {FourCC("rXYZ"), 384, 20},  {FourCC("gXYZ"), 404, 20},
        {FourCC("bXYZ"), 424, 20},     {FourCC("rTRC"), 444, 524}, {FourCC("gTRC"), 968, 524},
        {FourCC("bTRC"), 1492, 524},   {FourCC("wtpt"), 2016, 20}, {FourCC("cprt"), 2036, 88},
        {FourCC("A2B0"), 2392, 241786}};
    for (size_t i = 0; i < kBaseTagCount; ++i)
        putTagEntry(bytes, i, fixedTags[i][0], fixedTags[i][1], fixedTags[i][2]);
    const float zero[3] = {0, 0, 0};
    for (size_t offset : kColorantOffsets)
        putXYZ(bytes, offset, zero);
    putXYZ(bytes, kWhiteOffset, zero);
    for (size_t offset : kCurveOffsets) {
        IccSink curve(bytes + offset, 12);
        curve.put32(FourCC("curv"));
        curve.put32(0);
        curve.put32(kCurveEntries);
    }
    putLutHeader(bytes, 3, 33);
}

uint32_t lutTemplateTextSize(const ProfileData* data, const char* cprt, const char* exif,
                             const char* wofl) {
    TrailingText texts[4];
    trailingTexts(data, cprt, exif, wofl, texts);
    uint32_t size = 0;
    for (const TrailingText& text : texts)
        if (text.text)
            size += textElementSize(text.text);
    return size;
}

uint32_t lutProfileSize(const ProfileData* data, const char* cprt, const char* exif,
                        const char* wofl) {
    // The sizes come from the record, so the total is that of the written profile only if
    // lutMatches accepts it. The 52-byte lut header is already part of kSize.
    const LutRecord& lut = data->lut[0];
    const uint32_t lutEnd = static_cast<uint32_t>(
        LutProfileTemplate::kSize + size_t(lut.inputChannels) * lut.inputTableBytes +
        lut.gridBytes + size_t(lut.outputChannels) * lut.outputTableBytes);
    return (lutEnd + 3) / 4 * 4 + lutTemplateTextSize(data, cprt, exif, wofl);
}

// The lut record itself is not consulted here: table and grid sizes follow from the data space.
// That space is checked before the first byte changes, so a failure leaves `copy` as it was.
int16_t patchLutTemplate(LutProfileTemplate* copy, const ProfileData* data, const char* cprt,
                         const char* exif, const char* wofl) {
    Layout layout;
    if (!layoutFor(data->dataColourSpace, &layout)) {
        EngineWarning("patchLutTemplate: the data space is not RGB, Lab or CMYK");
        return EngineResult::SpaceNotSupported;
    }
    uint8_t* bytes = copy->bytes;
    const uint32_t profileSize = layout.textStart + lutTemplateTextSize(data, cprt, exif, wofl);

    IccSink header(bytes, kTagTable);
    writeProfileHeader(header, {kVersion2,
                                data->deviceClass ? data->deviceClass : FourCC("scnr"),
                                data->dataColourSpace,
                                data->pcs,
                                {data->deviceAttributes[0], data->deviceAttributes[1]},
                                FourCC("kRYN")});
    // Has to follow writeProfileHeader, which sets the size to 0.
    header.set32(0, profileSize);

    char description[kMaxDescription + 1];
    std::strncpy(description, data->description, kMaxDescription);
    // strncpy writes no NUL when the text has 177 characters or more.
    description[kMaxDescription] = 0;
    if (std::strlen(data->description) > kMaxDescription)
        EngineDebug("patchLutTemplate: description cut to %zu characters", kMaxDescription);
    // Clearing the whole slot removes the rest of a longer earlier description. The tag entry then
    // gets the length really written: 111 bytes for 20 ASCII characters, not 268.
    std::memset(bytes + kDescOffset, 0, kDescSlot);
    IccSink desc(bytes + kDescOffset, kDescSlot);
    writeDescTag(desc, description);
    putTagEntry(bytes, 0, FourCC("desc"), kDescOffset, static_cast<uint32_t>(desc.position()));

    for (int c = 0; c < 3; ++c)
        putXYZ(bytes, kColorantOffsets[c], data->colorants[c]);
    putXYZ(bytes, kWhiteOffset, data->mediaWhite);

    // The first channel's count chooses the form for all three curves. A count of 0 there selects
    // the table form.
    const bool gammaCurves = data->trcCount[0] == 1;
    const uint32_t curveSize = gammaCurves ? 14 : 12 + 2 * kCurveEntries;
    for (int c = 0; c < 3; ++c) {
        IccSink curve(bytes + kCurveOffsets[c], 12 + 2 * kCurveEntries);
        curve.put32(FourCC("curv"));
        curve.put32(0);
        const uint16_t* table = data->trc[c];
        if (gammaCurves) {
            curve.put32(1);
            // An entry of 1800 means gamma 1.8, stored as 461 (1.8 x 256, rounded). A channel
            // without a table or entries gets gamma 1.0.
            writeU8Fixed8(curve, table && data->trcCount[c] >= 1 ? table[0] / 1000.0 : 1.0);
            // The tag entry covers only 14 bytes, but the slot keeps its 524; the other 510 are
            // zeroed so that no old curve entries remain.
            curve.putZeros(2 * kCurveEntries - 2);
        } else {
            curve.put32(kCurveEntries);
            // The curve tables hold 8-bit values; each becomes the high byte of a 16-bit entry.
            for (uint32_t k = 0; k < kCurveEntries; ++k)
                curve.put16(table && k < data->trcCount[c] ? uint16_t((table[k] & 0xFF) << 8) : 0);
        }
        putTagEntry(bytes, 4 + c, kCurveTags[c], static_cast<uint32_t>(kCurveOffsets[c]),
                    curveSize);
    }

    putTagEntry(bytes, 9, FourCC("A2B0"), kLutOffset, layout.lutSize);
    putLutHeader(bytes, layout.inputs, layout.gridPoints);

    TrailingText texts[4];
    trailingTexts(data, cprt, exif, wofl, texts);
    // Only the places of the texts are computed here; writeLutProfileToMemory writes the texts
    // themselves in the same order.
    uint32_t offset = layout.textStart;
    size_t tagCount = kBaseTagCount;
    for (const TrailingText& text : texts) {
        if (!text.text)
            continue;
        const uint32_t size = textElementSize(text.text);
        // cprt is one of the ten base tags, so its entry 8 is redirected to the trailing text. The
        // others are appended from entry 10 on: with Exif and targ present, the count becomes 12.
        if (text.signature == FourCC("cprt"))
            putTagEntry(bytes, 8, text.signature, offset, size);
        else
            putTagEntry(bytes, tagCount++, text.signature, offset, size);
        offset += size;
    }
    IccSink count(bytes + kTagTable, 4);
    count.put32(static_cast<uint32_t>(tagCount));
    return EngineResult::Success;
}

int16_t writeLutProfileToMemory(uint8_t* block, uint32_t capacity, const ProfileData* data,
                                const char* cprt, const char* exif, const char* wofl) {
    Layout layout;
    if (const int16_t unusable = checkLutProfile(data, &layout, "writeLutProfileToMemory"))
        return unusable;
    const LutRecord& lut = data->lut[0];
    const uint32_t size = lutProfileSize(data, cprt, exif, wofl);
    // Tested before the first write, so a block that is too small stays untouched.
    if (size > capacity) {
        EngineWarning("writeLutProfileToMemory: the profile of %u bytes does not fit the block of "
                      "%u bytes",
                      size, capacity);
        return EngineResult::IccWriteFailed;
    }
    LutProfileTemplate profile;
    // The result needs no test: an unsupported data space is the only failure, and checkLutProfile
    // has ruled it out.
    patchLutTemplate(&profile, data, cprt, exif, wofl);
    IccSink sink(block, size);
    sink.putBytes(profile.bytes, LutProfileTemplate::kSize);
    // lut16Type fixes this order: input tables, grid, output tables. put16Array swaps the copies,
    // so the record keeps its host-order values.
    for (uint16_t i = 0; i < layout.inputs; ++i)
        sink.put16Array(lut.inputTables[i], kTableEntries);
    sink.put16Array(lut.grid, lut.gridBytes / 2);
    for (uint16_t i = 0; i < 3; ++i)
        sink.put16Array(lut.outputTables[i], kTableEntries);
    // Two zero bytes bring the cursor to layout.textStart, the offset that the cprt entry already
    // names.
    sink.padTo4();
    TrailingText texts[4];
    trailingTexts(data, cprt, exif, wofl, texts);
    for (const TrailingText& text : texts) {
        if (!text.text)
            continue;
        writeTextTag(sink, text.text);
        sink.padTo4();
    }
    return EngineResult::Success;
}

int16_t writeLutProfileToFile(FILE* file, const ProfileData* data, const char* cprt,
                              const char* exif, const char* wofl) {
    Layout layout;
    // Checked before the size is computed from the record's fields, so an unusable record causes
    // no allocation.
    if (const int16_t unusable = checkLutProfile(data, &layout, "writeLutProfileToFile"))
        return unusable;
    const uint32_t size = lutProfileSize(data, cprt, exif, wofl);
    auto* buffer = static_cast<uint8_t*>(EngineAlloc(size));
    if (!buffer)
        return EngineResult::OutOfMemory;
    int16_t result = writeLutProfileToMemory(buffer, size, data, cprt, exif, wofl);
    // A short write can leave part of the profile in the file. The buffer is freed on either
    // outcome, and the file stays open for the caller.
    if (result == EngineResult::Success && std::fwrite(buffer, 1, size, file) != size) {
        EngineWarning("writeLutProfileToFile: the profile was not written whole");
        result = EngineResult::IccWriteFailed;
    }
    EngineFree(buffer);
    return result;
}

int16_t loadTargetTextLut(ProfileData* data, const char* path) {
    return ReadTargetTextFile(data, path);
}
