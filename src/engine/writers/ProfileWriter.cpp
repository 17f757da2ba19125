/*
 * Serialises a ProfileData as an ICC profile and fitted camera models as a DNG camera profile. For
 * ICC, the constructor sizes and allocates the record's tables, callers then put in their own
 * values, and writeICC runs assemble twice over the same data, first to measure and then into
 * memory. For DCP, writeDCP gets matrices and a curve from the optimizers, one of the two
 * illuminant functions gathers them into a DcpContent, and layOutDcp returns an allocated block
 * that writeDCP saves. The tables belong to the record, not to the writer.
 */
#include "writers/ProfileWriter.h"

#include "base/EngineLog.h"
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "models/CurveMatrixOptimizer.h"
#include "writers/DcpLayout.h"
#include "writers/IccElements.h"
#include "writers/MD5.h"
#include "writers/ProfileFiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The ICC version field holds the major number in its first byte and the minor number in the next
// half byte, so 0x04300000 is 4.3.
constexpr uint32_t kVersion2 = 0x02000000;
constexpr uint32_t kVersion4 = 0x04300000;
constexpr size_t kHeaderBytes = 128;
// Place of the 16-byte profile ID in the ICC header; assemble fills it last, and for version 4
// only.
constexpr size_t kProfileIdOffset = 84;
// The largest capacity assemble can compute: 19, plus one each for version 4, the private matrix
// and the target text. Its entries array is sized by this, so a new tag may need both numbers
// raised.
constexpr int kMaxTags = 22;

// One row of the tag table, kept aside until all elements are written; offsets count from the
// start of the profile.
struct TagEntry {
    uint32_t signature;
    uint32_t offset;
    uint32_t size;
};

// Grid entries of `points` per dimension over `inputs` dimensions, or 0 when beyond 32 bits.
uint64_t gridEntries(uint32_t points, uint32_t inputs) {
    // Checking after each step keeps the product within 64 bits, as both factors are below 2^32.
    // 17 points over 4 inputs give 83521; 32 points over 7 inputs would be 2^35, so 0 comes back.
    uint64_t entries = 1;
    for (uint32_t i = 0; i < inputs; ++i) {
        entries *= points;
        if (entries > std::numeric_limits<uint32_t>::max())
            return 0;
    }
    return entries;
}

// A null source still gives a block, just without copied contents, so a null result means that
// memory ran out.
uint16_t* copyBlock(const uint16_t* source, size_t bytes) {
    auto* copy = static_cast<uint16_t*>(EngineAlloc(bytes));
    if (copy && source)
        std::memcpy(copy, source, bytes);
    return copy;
}

// Deep copy of a null-terminated pointer array of `count` tables of `bytes` each.
int16_t copyTables(uint16_t*** target, uint16_t* const* source, uint16_t count, size_t bytes) {
    *target = nullptr;
    if (!source)
        return EngineResult::Success;
    // One slot more than there are tables; it stays null in EngineAlloc's zeroed memory and ends
    // the array.
    auto** tables = static_cast<uint16_t**>(EngineAlloc((count + 1) * sizeof(uint16_t*)));
    if (!tables)
        return EngineResult::OutOfMemory;
    for (uint16_t i = 0; i < count; ++i) {
        tables[i] = copyBlock(source[i], bytes);
        if (!tables[i]) {
            // Releases the copies made so far, since *target is still null and the caller could
            // not reach them.
            for (uint16_t j = 0; j < i; ++j)
                EngineFree(tables[j]);
            EngineFree(tables);
            return EngineResult::OutOfMemory;
        }
    }
    *target = tables;
    return EngineResult::Success;
}

// Replaces the record's grid and curves by new ones, the curves as identities. The byte sizes are
// read after FreeLutAtoBRecord, so they must be set beforehand and that call must leave them
// standing. On failure everything is released again, so no half-filled record remains.
int16_t makeIdentityLutAtoB(LutAtoBRecord& record) {
    FreeLutAtoBRecord(&record);
    record.grid = static_cast<uint16_t*>(EngineAlloc(record.gridBytes));
    if (!record.grid ||
        ProfileWriter::makeIdentityTables(&record.bCurves, record.bmCurveBytes,
                                          record.outputChannels) != 0 ||
        ProfileWriter::makeIdentityTables(&record.mCurves, record.bmCurveBytes,
                                          record.outputChannels) != 0 ||
        ProfileWriter::makeIdentityTables(&record.aCurves, record.aCurveBytes,
                                          record.inputChannels) != 0) {
        FreeLutAtoBRecord(&record);
        return EngineResult::OutOfMemory;
    }
    return EngineResult::Success;
}

} // namespace

ProfileWriter::ProfileWriter(ProfileData* data, int16_t* result) : ProfileWriter(data, result, 0) {}

// Sizes come before allocation, because allocateTables reads what init has set. A failed
// allocation is reported only through result, so a caller has to check it before touching the
// tables.
ProfileWriter::ProfileWriter(ProfileData* data, int16_t* result, int gridFlag) : data_(data) {
    init(gridFlag);
    const int16_t code = allocateTables();
    if (result)
        *result = code;
}

// The number of points falls as inputs are added: 17^4 = 83521, 12^5 = 248832 and 7^6 = 117649
// nodes. Any other space keeps the record's own channel and point counts and takes the number of
// nodes from gridFlag, or none when that is zero or negative.
void ProfileWriter::setUpLutAtoB(LutAtoBRecord& record, uint32_t space, uint8_t gridPoints,
                                 int gridFlag) {
    uint64_t entries = 0;
    bool knownGrid = true;
    if (space == FourCC("RGB ")) {
        record.inputChannels = 3;
        record.gridPoints = gridPoints;
    } else if (space == FourCC("4CLR")) {
        record.inputChannels = 4;
        record.gridPoints = 17;
    } else if (space == FourCC("5CLR")) {
        record.inputChannels = 5;
        record.gridPoints = 12;
    } else if (space == FourCC("6CLR")) {
        record.inputChannels = 6;
        record.gridPoints = 7;
    } else {
        knownGrid = false;
        entries = gridFlag > 0 ? static_cast<uint64_t>(gridFlag) : 0;
    }
    if (knownGrid)
        entries = gridEntries(record.gridPoints, record.inputChannels);
    record.outputChannels = 3;
    record.aCurveBytes = 512;
    record.bmCurveBytes = 512;
    const uint64_t bytes = entries * 6;
    // Six bytes per node are three 16-bit outputs, so RGB with 32 points needs 196608 bytes. The
    // flag stays set once any record is too large, and allocateTables then refuses the whole set.
    gridTooLarge_ = gridTooLarge_ || bytes > std::numeric_limits<uint32_t>::max();
    record.gridBytes = gridTooLarge_ ? 0 : static_cast<uint32_t>(bytes);
}

// Sets channels, type and byte sizes of a lut record and allocates nothing. A space not named
// here, such as 'CMYK', keeps the inputChannels the record came with.
void ProfileWriter::setUpLut(LutRecord& record, uint32_t space, uint8_t gridPoints) {
    if (space == FourCC("RGB ") || space == FourCC("CMY ") || space == FourCC("3CLR"))
        record.inputChannels = 3;
    for (uint16_t inputs = 4; inputs <= 8; ++inputs) {
        const char name[5] = {char('0' + inputs), 'C', 'L', 'R', 0};
        if (space == FourCC(name))
            record.inputChannels = inputs;
    }
    // An 8-bit 'mft1' is respected; whatever else the field holds becomes the 16-bit 'mft2'.
    if (record.type != FourCC("mft1"))
        record.type = FourCC("mft2");
    const bool sixteenBit = record.type == FourCC("mft2");
    record.gridPoints = gridPoints;
    record.outputChannels = 3;
    // Both types get 256 entries per table, of two bytes or of one.
    record.inputTableBytes = record.outputTableBytes = sixteenBit ? 512 : 256;
    const uint64_t entries = gridEntries(gridPoints, record.inputChannels);
    const uint64_t bytes = entries * (sixteenBit ? 6 : 3);
    // The byte count can pass the limit even when the node count does not: 32^6 = 2^30 nodes still
    // fit 32 bits, but six times that does not.
    gridTooLarge_ = gridTooLarge_ || entries == 0 || bytes > std::numeric_limits<uint32_t>::max();
    record.gridBytes = gridTooLarge_ ? 0 : static_cast<uint32_t>(bytes);
}

// Resets the record's working fields and sizes its tables. Colorants and black point set before
// construction are lost here, so callers put theirs in afterwards.
void ProfileWriter::init(int gridFlag) {
    ProfileData& data = *data_;
    gridTooLarge_ = false;
    SetPcsScaling(&data);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            data.colorants[c][i] = c == i ? 1.0f : 0.0f;
    std::memset(data.mediaBlack, 0, sizeof data.mediaBlack);

    if (data.pcs == 0 || data.pcs == FourCC("    "))
        data.pcs = FourCC("Lab ");
    // Two points per dimension are enough for interpolation to reproduce a straight line, so an
    // 'XYZ ' profile gets 2 unless the low byte of gridFlag is set. For RGB that is 8 nodes or 48
    // bytes.
    uint8_t gridPoints = 32;
    if (data.pcs == FourCC("XYZ ") && (gridFlag & 0xFF) == 0)
        gridPoints = 2;

    const uint32_t space = data.dataColourSpace;
    if (data.lutAtoBUsed[0]) {
        setUpLutAtoB(data.lutAtoB[0], space, gridPoints, gridFlag);
        if (data.lutAtoBUsed[1] && space == FourCC("RGB "))
            setUpLutAtoB(data.lutAtoB[1], space, gridPoints, gridFlag);
    } else {
        setUpLut(data.lut[0], space, gridPoints);
    }

    std::memset(data.builderFlags, 0, sizeof data.builderFlags);
    data.maxValues[0] = data.maxValues[1] = 65535;
    std::memset(data.counters, 0, sizeof data.counters);
}

// Allocates what init has sized. A failure returns at once, and tables made by then stay in the
// record for its owner to free.
int16_t ProfileWriter::allocateTables() {
    ProfileData& data = *data_;
    if (gridTooLarge_) {
        EngineWarning("ProfileWriter::allocateTables: the look-up table's grid is too "
                      "large to hold");
        return EngineResult::OutOfMemory;
    }
    LutRecord& lut = data.lut[0];
    // A grid that is already there is kept, so one filled by a builder goes into the profile as it
    // is.
    if (lut.allocateGrid && !lut.grid) {
        lut.grid = static_cast<uint16_t*>(EngineAlloc(lut.gridBytes));
        if (!lut.grid)
            return EngineResult::OutOfMemory;
    }
    if (SetGammaCurves(&data, 1000) != EngineResult::Success)
        return EngineResult::OutOfMemory;
    if (data.lutAtoBUsed[0]) {
        for (int r = 0; r < 2; ++r)
            if (data.lutAtoBUsed[r] && makeIdentityLutAtoB(data.lutAtoB[r]) != 0)
                return EngineResult::OutOfMemory;
    } else {
        FreeLutTables(&lut); // the builder's grid stays
        if (makeIdentityTables(&lut.inputTables, lut.inputTableBytes, lut.inputChannels) != 0 ||
            makeIdentityTables(&lut.outputTables, lut.outputTableBytes, lut.outputChannels) != 0)
            return EngineResult::OutOfMemory;
    }
    // The second and third lut records are copies of the first, so this must come after its tables
    // are made.
    for (int r = 1; r < 3; ++r)
        if (data.lutUsed[r] && copyLutRecord(&data.lut[r], lut) != 0)
            return EngineResult::OutOfMemory;
    return EngineResult::Success;
}

// Makes a null-terminated array of straight-line tables, or nothing at all when memory runs out.
// The old value of *tables is overwritten without being freed, so callers release earlier tables
// first.
int16_t ProfileWriter::makeIdentityTables(uint16_t*** tables, uint16_t byteSize, uint16_t count) {
    *tables = nullptr;
    auto** made = static_cast<uint16_t**>(EngineAlloc((count + 1) * sizeof(uint16_t*)));
    if (!made)
        return EngineResult::OutOfMemory;
    for (uint16_t t = 0; t < count; ++t) {
        made[t] = static_cast<uint16_t*>(EngineAlloc(byteSize));
        if (!made[t]) {
            for (uint16_t j = 0; j < t; ++j)
                EngineFree(made[j]);
            EngineFree(made);
            return EngineResult::OutOfMemory;
        }
        // The size alone chooses the format: 256 bytes mean 256 one-byte entries, any other size
        // means 16-bit entries.
        if (byteSize == 256) {
            auto* bytes = reinterpret_cast<uint8_t*>(made[t]);
            for (int v = 0; v < 256; ++v)
                bytes[v] = static_cast<uint8_t>(v);
        } else {
            const unsigned entries = byteSize / 2u;
            // Rounds to the nearest value: with 256 entries, entry 1 is (65535 + 127) / 255 = 257
            // and the last is 65535. The test for more than one entry avoids a division by zero.
            for (unsigned v = 0; v < entries && entries > 1; ++v)
                made[t][v] =
                    static_cast<uint16_t>((v * 65535u + (entries - 1) / 2) / (entries - 1));
        }
    }
    *tables = made;
    return EngineResult::Success;
}

int16_t ProfileWriter::copyLutRecord(LutRecord* target, const LutRecord& source) {
    FreeLutRecord(target);
    *target = source;
    // The assignment above copied the source's pointers too. They are cleared before anything can
    // fail, or FreeLutRecord below would free tables that still belong to the source.
    target->inputTables = target->outputTables = nullptr;
    target->grid = nullptr;
    if (copyTables(&target->inputTables, source.inputTables, source.inputChannels,
                   source.inputTableBytes) != 0 ||
        copyTables(&target->outputTables, source.outputTables, source.outputChannels,
                   source.outputTableBytes) != 0 ||
        (source.grid && !(target->grid = copyBlock(source.grid, source.gridBytes)))) {
        FreeLutRecord(target);
        return EngineResult::OutOfMemory;
    }
    return EngineResult::Success;
}

int16_t ProfileWriter::loadTargetText(const char* path) {
    return ReadTargetTextFile(data_, path);
}

// Fills an allocated RGB record with the model: the channel gammas go into the a-curves, the
// matrix is halved, and the grid passes its input on. It reads data_->matrix and the first entry
// of each trc, so both have to be set before the call.
int16_t ProfileWriter::buildMatrixGammaLut(LutAtoBRecord* record, uint32_t colourSpace) {
    const unsigned points = record->gridPoints;
    const unsigned curveEntries = record->aCurveBytes / 2u;
    // Fewer than 2 points or curve entries would divide by zero below, and the byte check keeps
    // the node loops inside the grid.
    if (colourSpace != FourCC("RGB ") || record->inputChannels != 3 ||
        record->outputChannels != 3 || points < 2 || !record->grid ||
        record->gridBytes < points * points * points * 6 || !record->aCurves || curveEntries < 2) {
        EngineWarning("ProfileWriter::buildMatrixGammaLut: not an RGB table to fill");
        return EngineResult::CouldNotStart;
    }
    for (int i = 0; i < 9; ++i)
        record->matrix[i] = data_->matrix[i] * 0.5f;
    for (int i = 9; i < 12; ++i)
        record->matrix[i] = 0.0f;

    // With 2 points the step is 65536, which would wrap to 0 in 16 bits without the clamp to
    // 65535. With 32 points the step is 2114 and the last node is 65534.
    const unsigned step = 65536 / (points - 1);
    const auto node = [step](unsigned i) {
        return static_cast<uint16_t>(i * step > 65535 ? 65535 : i * step);
    };
    uint16_t* value = record->grid;
    for (unsigned r = 0; r < points; ++r)
        for (unsigned g = 0; g < points; ++g)
            for (unsigned b = 0; b < points; ++b) {
                *value++ = node(r);
                *value++ = node(g);
                *value++ = node(b);
            }

    // A missing or empty curve counts as gamma 1.0. Results are cut, not rounded: gamma 2.0 gives
    // entry 51 of 256 the value (51/255)^2 * 65535 = 2621.4, stored as 2621.
    for (int c = 0; c < 3; ++c) {
        const double gamma =
            data_->trc[c] && data_->trcCount[c] >= 1 ? data_->trc[c][0] / 1000.0 : 1.0;
        uint16_t* curve = record->aCurves[c];
        for (unsigned i = 0; i < curveEntries; ++i) {
            double v = std::pow(double(i) / (curveEntries - 1), gamma) * 65535.0;
            // Written as a negation so that NaN becomes 0 as well.
            if (!(v >= 0.0))
                v = 0.0;
            curve[i] = static_cast<uint16_t>(v > 65535.0 ? 65535.0 : v);
        }
    }
    return EngineResult::Success;
}

// Writes the header, an empty tag table and the elements, then goes back to fill in size, table
// and profile ID. It runs once to measure and once to write, so its output must not depend on
// anything that changes between the two runs.
size_t ProfileWriter::assemble(IccSink& sink, uint32_t creator, const Texts& texts, bool forceXYZ,
                               bool privateMatrixTag, bool version4) const {
    const ProfileData& data = *data_;
    const int capacity = 19 + version4 + privateMatrixTag + (data.targetText != nullptr);
    writeProfileHeader(sink, {version4 ? kVersion4 : kVersion2,
                              FourCC("scnr"),
                              data.dataColourSpace,
                              data.pcs,
                              {0, 0},
                              creator});
    // Room for the tag count and the full capacity. With 19 places the first element starts at 128
    // + 4 + 228 = 360; places left over stay zero and are not counted.
    sink.putZeros(4 + 12 * size_t(capacity));

    TagEntry entries[kMaxTags];
    int count = 0;
    // Runs write at the current position and notes where the element landed. The padding makes the
    // next element start on a multiple of four, as ICC requires.
    const auto element = [&](uint32_t signature, auto&& write) {
        const size_t offset = sink.position();
        write();
        sink.padTo4();
        entries[count++] = {signature, static_cast<uint32_t>(offset),
                            static_cast<uint32_t>(sink.position() - offset)};
    };
    const auto text = [&](const char* value) {
        if (version4)
            writeMlucTag(sink, value);
        else
            writeTextTag(sink, value);
    };

    element(FourCC("desc"), [&] {
        if (version4)
            writeMlucTag(sink, data.description);
        else
            writeDescTag(sink, data.description);
    });
    if (data.targetText)
        element(FourCC("targ"), [&] { writeTextTag(sink, data.targetText); });
    element(FourCC("cprt"), [&] { text(texts.cprt); });
    if (texts.exif)
        element(FourCC("Exif"), [&] { writeTextTag(sink, texts.exif); });
    if (texts.wofl)
        element(FourCC("wofl"), [&] { writeTextTag(sink, texts.wofl); });
    element(FourCC("wtpt"), [&] { writeXYZTag(sink, data.mediaWhite); });
    element(FourCC("bkpt"), [&] { writeXYZTag(sink, data.mediaBlack); });
    if (!version4 && !data.omitMatrixTags) {
        const uint32_t colorantTags[3] = {FourCC("rXYZ"), FourCC("gXYZ"), FourCC("bXYZ")};
        const uint32_t curveTags[3] = {FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC")};
        for (int c = 0; c < 3; ++c)
            element(colorantTags[c], [&] { writeXYZTag(sink, data.colorants[c]); });
        for (int c = 0; c < 3; ++c)
            element(curveTags[c], [&] { writeCurvTag(sink, data.trcCount[c], data.trc[c]); });
    }
    if (!forceXYZ) {
        element(FourCC("A2B0"), [&] {
            if (data.lutAtoBUsed[0])
                writeLutAtoBTag(sink, data.lutAtoB[0]);
            else
                writeLutTag(sink, data.lut[0]);
        });
        if (data.lutAtoBUsed[1])
            element(FourCC("A2B1"), [&] { writeLutAtoBTag(sink, data.lutAtoB[1]); });
        else if (data.lutUsed[1])
            element(FourCC("A2B1"), [&] { writeLutTag(sink, data.lut[1]); });
        else {
            // Copied while A2B0 is still the last entry, so no element may be added between the
            // two. Both tags then share one copy of the data, which ICC permits.
            const TagEntry shared = entries[count - 1]; // A2B1 points at A2B0's data
            entries[count++] = {FourCC("A2B1"), shared.offset, shared.size};
        }
        if (privateMatrixTag)
            element(FourCC("P1MX"), [&] { writePrivateMatrixTag(sink, data.matrix); });
    }

    const size_t size = sink.position();
    // These values were unknown when their places were passed, so they are set by offset; row i of
    // the table starts at 132 + 12 * i.
    sink.set32(0, static_cast<uint32_t>(size));
    sink.set32(kHeaderBytes, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        sink.set32(kHeaderBytes + 4 + 12 * i, entries[i].signature);
        sink.set32(kHeaderBytes + 8 + 12 * i, entries[i].offset);
        sink.set32(kHeaderBytes + 12 + 12 * i, entries[i].size);
    }
    // The digest covers the finished bytes, so it follows the size and the tag table, and the ID
    // itself goes in afterwards. A measuring sink has no bytes to hash.
    if (version4 && !sink.measuring() && !sink.overflowed()) {
        MD5Context md5;
        MD5Init(&md5);
        MD5Update(&md5, sink.data(), static_cast<uint32_t>(size));
        MD5Final(&md5);
        sink.setBytes(kProfileIdOffset, md5.digest, sizeof md5.digest);
    }
    return size;
}

// With forceXYZ the record's pcs stays changed after the call. When a block is given, *size is its
// capacity on entry and the profile's size on success; a failure leaves it as it was.
int16_t ProfileWriter::writeICC(const char* path, uint32_t creator, const char* cprt,
                                const char* exif, const char* wofl, bool forceXYZ,
                                bool privateMatrixTag, bool version4, uint8_t* block,
                                uint32_t* size) {
    if (forceXYZ)
        data_->pcs = FourCC("XYZ ");
    const Texts texts{cprt ? cprt : "", exif, wofl};
    // Measuring first allows an exact allocation and lets both size limits be checked before a
    // byte is written.
    IccSink measure;
    const size_t profileSize =
        assemble(measure, creator, texts, forceXYZ, privateMatrixTag, version4);
    if (profileSize > std::numeric_limits<uint32_t>::max()) {
        EngineWarning("ProfileWriter::writeICC: the profile exceeds the ICC size limit");
        return EngineResult::IccWriteFailed;
    }

    if (block) {
        if (!size || profileSize > *size) {
            EngineWarning("ProfileWriter::writeICC: the profile of %zu bytes does not fit the "
                          "block of %u bytes",
                          profileSize, size ? *size : 0u);
            return EngineResult::IccWriteFailed;
        }
        IccSink sink(block, profileSize);
        assemble(sink, creator, texts, forceXYZ, privateMatrixTag, version4);
        *size = static_cast<uint32_t>(profileSize);
        return EngineResult::Success;
    }

    // The profile is complete in memory before the file is opened, so running out of memory
    // creates no file.
    auto* buffer = static_cast<uint8_t*>(EngineAlloc(profileSize));
    if (!buffer)
        return EngineResult::OutOfMemory;
    IccSink sink(buffer, profileSize);
    assemble(sink, creator, texts, forceXYZ, privateMatrixTag, version4);
    ProfileOutputFile file;
    int16_t result = OpenProfileFile(&file, path, true);
    if (result == EngineResult::Success) {
        if (std::fwrite(buffer, 1, profileSize, file.stream()) != profileSize) {
            EngineWarning("ProfileWriter::writeICC: %s was not written whole", file.path().c_str());
            result = EngineResult::IccWriteFailed;
        } else if (!file.commit()) {
            result = EngineResult::IccWriteFailed;
        }
    }
    EngineFree(buffer);
    return result;
}

namespace {

namespace DcpTag {
// Tag numbers from the DNG specification, which stores a camera profile as TIFF-style entries.
constexpr uint16_t UniqueCameraModel = 0xC614;
constexpr uint16_t ColorMatrix1 = 0xC621;
constexpr uint16_t ColorMatrix2 = 0xC622;
constexpr uint16_t DNGPrivateData = 0xC634;
constexpr uint16_t CalibrationIlluminant1 = 0xC65A;
constexpr uint16_t CalibrationIlluminant2 = 0xC65B;
constexpr uint16_t ProfileName = 0xC6F8;
constexpr uint16_t ProfileHueSatMapDims = 0xC6F9;
constexpr uint16_t ProfileHueSatMapData1 = 0xC6FA;
constexpr uint16_t ProfileToneCurve = 0xC6FC;
constexpr uint16_t ProfileCopyright = 0xC6FE;
constexpr uint16_t ForwardMatrix1 = 0xC714;
constexpr uint16_t ProfileHueSatMapEncoding = 0xC7A3;
constexpr uint16_t BaselineExposureOffset = 0xC7A5;
constexpr uint16_t DefaultBlackRender = 0xC7A6;
} // namespace DcpTag

constexpr int kCurvePoints = ProfileWriter::kDcpToneCurvePoints;
// Raw converters' own maps hold some ten thousand nodes; a 48 MB map is far beyond any use and
// still cheap to compute.
constexpr uint64_t kMaxHueSatMapFloats = uint64_t(1) << 22;

// DNGPrivateData: the maker "Tolvenaris", then each given text under its key, each NUL-ended.
// An EngineAlloc block, or null when there is no text or no memory.
uint8_t* privateDataBlock(const ProfileWriter::DcpTexts& texts, uint32_t* count) {
    static const char maker[] = "Tolvenaris";
    const struct {
        const char* key;
        const char* text;
    } parts[] = {{"Exif", texts.exif}, {"wofl", texts.wofl}, {"targ", texts.target}};
    uint64_t bytes = sizeof maker;
    bool any = false;
    for (const auto& part : parts)
        if (part.text) {
            // Five bytes for the four-letter key and its NUL, then the text with its own. An Exif
            // text of three letters alone makes 11 + 5 + 4 = 20 bytes with the maker.
            bytes += 5 + std::strlen(part.text) + 1;
            any = true;
        }
    if (!any || bytes > std::numeric_limits<uint32_t>::max())
        return nullptr;
    auto* block = static_cast<uint8_t*>(EngineAlloc(bytes));
    // Lack of memory costs this one tag, not the profile: layOutDcp goes on without it.
    if (!block) {
        EngineWarning("ProfileWriter::writeDCP: no memory for DNGPrivateData, left out");
        return nullptr;
    }
    uint8_t* at = block;
    std::memcpy(at, maker, sizeof maker);
    at += sizeof maker;
    for (const auto& part : parts) {
        if (!part.text)
            continue;
        std::memcpy(at, part.key, 5);
        at += 5;
        const size_t length = std::strlen(part.text) + 1;
        std::memcpy(at, part.text, length);
        at += length;
    }
    *count = uint32_t(bytes);
    return block;
}

// The parts of a DNG camera profile that differ between the two layouts.
struct DcpContent {
    // All pointers here are borrowed and have to stay valid until layOutDcp returns.
    const float* colorMatrix1;
    const float* colorMatrix2; // null: single illuminant
    const float* forwardMatrix;
    const float* toneCurvePairs; // kCurvePoints (x, y) pairs, or null
    const uint32_t* mapDims;     // three divisions, or null
    const float* mapData;
    // The product of the three divisions times 3, for the hue shift and two scales of each node.
    uint32_t mapFloats;
    uint32_t mapEncoding;
};

// Turns the content into one block, adding an optional tag only where its pointer or option asks
// for it. *profile and *size are set on success alone, and the block then belongs to the caller,
// who releases it with EngineFree.
int16_t layOutDcp(const ProfileWriter::DcpTexts& texts, const DcpContent& content,
                  const DcpOptions& options, uint8_t** profile, uint32_t* size) {
    // A missing forward matrix is an error only for a single illuminant, because the dual layout
    // passes none.
    if (!content.colorMatrix1 ||
        (options.forwardMatrix && !content.colorMatrix2 && !content.forwardMatrix)) {
        EngineWarning("ProfileWriter::writeDCP: a matrix the profile needs is missing");
        return EngineResult::NotUsable;
    }
    DcpLayout layout;
    if (texts.cameraModel)
        layout.addAscii(DcpTag::UniqueCameraModel, texts.cameraModel);
    layout.addAscii(DcpTag::ProfileName, texts.profileName ? texts.profileName : "");
    if (texts.copyright)
        layout.addAscii(DcpTag::ProfileCopyright, texts.copyright);
    uint32_t privateBytes = 0;
    uint8_t* privateData = privateDataBlock(texts, &privateBytes);
    if (privateData)
        layout.addBytes(DcpTag::DNGPrivateData, privateData, privateBytes);
    layout.addSRationals(DcpTag::ColorMatrix1, content.colorMatrix1, 9);
    if (content.colorMatrix2)
        layout.addSRationals(DcpTag::ColorMatrix2, content.colorMatrix2, 9);
    layout.addShort(DcpTag::CalibrationIlluminant1, uint16_t(options.calibrationIlluminant1));
    // The second illuminant goes with the second matrix, so either both are written or neither.
    if (content.colorMatrix2)
        layout.addShort(DcpTag::CalibrationIlluminant2, uint16_t(options.calibrationIlluminant2));
    if (content.toneCurvePairs)
        layout.addFloats(DcpTag::ProfileToneCurve, content.toneCurvePairs, 2 * kCurvePoints);
    if (content.forwardMatrix)
        layout.addSRationals(DcpTag::ForwardMatrix1, content.forwardMatrix, 9);
    if (content.mapDims) {
        layout.addLongs(DcpTag::ProfileHueSatMapDims, content.mapDims, 3);
        layout.addFloats(DcpTag::ProfileHueSatMapData1, content.mapData, content.mapFloats);
        layout.addLongs(DcpTag::ProfileHueSatMapEncoding, &content.mapEncoding, 1);
    }
    if (options.baselineExposureOffset > 0.0f)
        layout.addSRationals(DcpTag::BaselineExposureOffset, &options.baselineExposureOffset, 1);
    // In DNG the value 1 means None, which turns the converter's automatic black rendering off.
    static const uint32_t blackRenderNone = 1;
    if (options.defaultBlackRender)
        layout.addLongs(DcpTag::DefaultBlackRender, &blackRenderNone, 1);

    int16_t result = EngineResult::Success;
    const uint64_t bytes = layout.size();
    if (bytes == 0) {
        result = EngineResult::NotUsable;
    } else if (auto* buffer = static_cast<uint8_t*>(EngineAlloc(bytes))) {
        layout.write(buffer);
        *profile = buffer;
        *size = uint32_t(bytes);
    } else {
        result = EngineResult::OutOfMemory;
    }
    // Kept until layout.write has run, since the layout was given this pointer.
    EngineFree(privateData);
    return result;
}

// The tone curve's roll-off starts no higher than this, so that highlights above the chart's
// white keep some gradation even where the white itself reaches full output: a white the fit
// maps to 1.0 then comes out at 0.97 or above (L* 98.8), whatever the exposure.
constexpr float kHighestShoulder = 0.95f;

// A tone value u (0 to 1) under the exposure `scale`, the chart's white arriving at `white`:
// the slope `scale` up to the chart's white, so that every patch keeps the exposure the fit
// chose, then a roll-off that starts with the same slope and rises monotonically to 1 at 1
// (a rational curve whose slope keeps its sign), so that highlights above the white keep their
// gradation instead of clipping.
float exposedTone(float u, float scale, float white) {
    // A scale that is zero, negative, infinite or NaN leaves the tone unchanged.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return u;
    // A white in the curve's last step still leaves that step for the roll-off.
    const float lastInput = float(kCurvePoints - 2) / float(kCurvePoints - 1);
    const float kneeInput = std::min(
        std::isfinite(white) ? std::clamp(white, 0.0f, lastInput) : 0.0f, kHighestShoulder / scale);
    // One minus the knee is a divisor on both axes: the clamp keeps kneeInput below 1 and the
    // shoulder limit keeps knee at 0.95 or less. With scale 1 the slope comes out as 1 and the
    // tone passes through unchanged.
    const float knee = kneeInput * scale;
    if (u <= kneeInput)
        return u * scale;
    // With scale 1.25 and the white at 0.72 the knee is min(0.72, 0.76) = 0.72, which comes out at
    // 0.9, and the slope is 1.25 * 0.28 / 0.1 = 3.5. An input of 0.86 lies half way, so t is 0.5
    // and the result is 0.9 + 0.175 / 2.25, about 0.978; an input of 1 gives 1.
    const float slope = scale * (1.0f - kneeInput) / (1.0f - knee);
    const float t = std::min((u - kneeInput) / (1.0f - kneeInput), 1.0f);
    return knee + (1.0f - knee) * slope * t / (1.0f + (slope - 1.0f) * t);
}

// (x, y) pairs of the tone curve: the curve (or the identity) under the exposure `scale` with
// the chart's white at `white`, pinned to (0, 0) and (1, 1).
void toneCurvePairs(const float* curve, float scale, float white, float pairs[2 * kCurvePoints]) {
    for (int i = 0; i < kCurvePoints; ++i) {
        const float x = float(i) / float(kCurvePoints - 1);
        pairs[2 * i] = x;
        pairs[2 * i + 1] = exposedTone(curve ? curve[i] : x, scale, white);
    }
    // A fitted curve need not start at 0 or end at 1 by itself, so both ends are set after the
    // loop.
    pairs[1] = 0.0f;
    pairs[2 * kCurvePoints - 1] = 1.0f;
}

// Hue shift, saturation scale and value scale per node of the map, value outermost and
// saturation innermost, that carry the exposure scale `scale`.
void fillHueSatMap(const DcpOptions& options, float scale, float* data) {
    // Node (v, h, s) starts at 3 * ((v * H + h) * S + s): with H = 90 and S = 30, node (0, 2, 1)
    // starts at 183. The loop order has to stay as it is to match the order DNG expects.
    const uint32_t H = options.hueDivisions, S = options.saturationDivisions,
                   V = options.valueDivisions;
    const bool encoded = !options.hueSatMapLinear;
    float* at = data;
    for (uint32_t v = 0; v < V; ++v)
        for (uint32_t h = 0; h < H; ++h)
            for (uint32_t s = 0; s < S; ++s, at += 3) {
                // Hue is divided by H because 360 degrees is 0 again. Saturation is divided by S -
                // 1 so that the last node is exactly 1, which is why S must be at least 2. A
                // single value division has its node at 0.5.
                const HSVColour node{float(h) * 360.0f / float(H), float(s) / float(S - 1),
                                     V == 1 ? 0.5f : float(v) / float(V - 1)};
                float XYZ[3];
                // The scale is applied in XYZ, so the node goes there and back with the same
                // encoding flag both ways.
                DcpHSVToXYZ(node, XYZ, encoded);
                for (float& c : XYZ)
                    c *= scale;
                HSVColour mapped;
                XYZToDcpHSV(XYZ, &mapped, encoded);
                // Makes the value scale below come out as 1 when the map has no value axis.
                if (V == 1)
                    mapped.value = 0.5f;
                float hueShift = 0.0f, saturationScale = 1.0f;
                // Grey and black nodes keep the neutral shift 0 and scale 1; a grey has no hue to
                // shift, and its saturation of 0 cannot be a divisor.
                if (node.saturation != 0.0f && node.value != 0.0f) {
                    hueShift = mapped.hue - node.hue;
                    // Takes the shorter way round the circle: from 350 to 10 degrees the
                    // difference is -340, which becomes 20.
                    if (hueShift > 180.0f)
                        hueShift -= 360.0f;
                    else if (hueShift < -180.0f)
                        hueShift += 360.0f;
                    saturationScale = mapped.saturation / node.saturation;
                }
                at[0] = hueShift;
                at[1] = saturationScale;
                at[2] = node.value == 0.0f ? 1.0f : mapped.value / node.value;
            }
}

} // namespace

int16_t ProfileWriter::writeSingleIlluminantDCP(const DcpTexts& texts, const float colorMatrix[9],
                                                const float forwardMatrix[9],
                                                const float* toneCurve, DcpOptions* options,
                                                uint8_t** profile, uint32_t* size) {
    // The encoding at the end follows the same option that fillHueSatMap reads, so the tag agrees
    // with how the map was computed; without a map it is not written.
    DcpContent content{colorMatrix,
                       nullptr,
                       options->forwardMatrix ? forwardMatrix : nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       0,
                       options->hueSatMapLinear ? 0u : 1u};
    const uint32_t dims[3] = {options->hueDivisions, options->saturationDivisions,
                              options->valueDivisions};
    float* map = nullptr;
    if (options->hueSatMap) {
        if (dims[0] == 0 || dims[1] < 2 || dims[2] == 0) {
            EngineWarning("ProfileWriter::writeSingleIlluminantDCP: hue/saturation map divisions "
                          "%u x %u x %u (hue and value at least 1, saturation at least 2)",
                          dims[0], dims[1], dims[2]);
            return EngineResult::NotUsable;
        }
        // Counted in 64 bits and limited before the cast to mapFloats. A map of 90 x 30 x 16
        // divisions has 129600 values against the limit of 4194304.
        const uint64_t floats = uint64_t(dims[0]) * dims[1] * dims[2] * 3;
        if (floats > kMaxHueSatMapFloats) {
            EngineWarning("ProfileWriter::writeSingleIlluminantDCP: a map of %llu values "
                          "exceeds the limit of 4194304",
                          static_cast<unsigned long long>(floats));
            return EngineResult::NotUsable;
        }
        map = static_cast<float*>(EngineAlloc(floats * sizeof(float)));
        if (!map)
            return EngineResult::OutOfMemory;
        fillHueSatMap(*options, options->exposureScale, map);
        // fillHueSatMap has taken the scale. Setting it to 1.0, in the caller's options too, makes
        // toneCurvePairs below leave the curve's values unscaled.
        options->exposureScale = 1.0f;
        content.mapDims = dims;
        content.mapData = map;
        content.mapFloats = uint32_t(floats);
    }
    float pairs[2 * kCurvePoints];
    if (options->toneCurve) {
        // A linear curve is passed as null, which toneCurvePairs reads as the identity, still
        // under the exposure.
        toneCurvePairs(options->linearToneCurve ? nullptr : toneCurve, options->exposureScale,
                       options->chartWhite, pairs);
        content.toneCurvePairs = pairs;
    }
    const int16_t result = layOutDcp(texts, content, *options, profile, size);
    // Released only now because content points at it, just as it points at dims and pairs on this
    // stack.
    EngineFree(map);
    return result;
}

// Builds the profile with two colour matrices and neither a forward matrix nor a hue/saturation
// map, whatever the options say about the map.
int16_t ProfileWriter::writeDualIlluminantDCP(const DcpTexts& texts, const float colorMatrix1[9],
                                              const float colorMatrix2[9], const float* toneCurve,
                                              const DcpOptions& options, uint8_t** profile,
                                              uint32_t* size) {
    if (!colorMatrix2) {
        EngineWarning("ProfileWriter::writeDualIlluminantDCP: no second colour matrix");
        return EngineResult::NotUsable;
    }
    DcpContent content{colorMatrix1, colorMatrix2, nullptr, nullptr, nullptr, nullptr, 0, 0};
    float pairs[2 * kCurvePoints];
    if (options.toneCurve) {
        // Scale 1.0 leaves the curve as it was fitted; options.exposureScale plays no part in this
        // layout.
        toneCurvePairs(toneCurve, 1.0f, options.chartWhite, pairs);
        content.toneCurvePairs = pairs;
    }
    return layOutDcp(texts, content, options, profile, size);
}

// Works out name and path, gets the fitted values, builds the profile in memory and opens the file
// last, so a failure before that point creates no profile file. The options are also an output:
// dngMatrices gets pointers to their exposureScale and chartWhite.
int16_t ProfileWriter::writeDCP(const char* path, const char* cameraModel, uint32_t,
                                const char* cprt, const char* exif, const char* wofl,
                                CurveMatrixOptimizer* first, CurveMatrixOptimizer* second,
                                DcpOptions* options) {
    if (!path || !path[0]) {
        EngineWarning("ProfileWriter::writeDCP: no path");
        return EngineResult::DcpOpenFailed;
    }
    if (!first || !options) {
        EngineWarning("ProfileWriter::writeDCP: no fitted model or no options");
        return EngineResult::NotUsable;
    }
    // A path without "dcp" is a profile name, which goes into the raw converter's folder. A
    // name with a folder in it is neither, and could lead anywhere.
    std::string name = path;
    std::string filePath = path;
    if (!std::strstr(path, "dcp")) {
        if (name.find_first_of("/\\") != std::string::npos) {
            EngineWarning("ProfileWriter::writeDCP: \"%s\" is neither a .dcp path nor a profile "
                          "name",
                          path);
            return EngineResult::DcpOpenFailed;
        }
        // The path "Studio" becomes Studio.dcp in that folder, and the profile's name stays
        // Studio.
        filePath = GetCameraProfileDirectory() + name + ".dcp";
    } else {
        // Here the name comes from the path: "out/Studio.dcp" loses its folder and then its last
        // four characters, which leaves Studio.
        if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
            name.erase(0, slash + 1);
        if (name.size() >= 4)
            name.resize(name.size() - 4);
    }

    float forward[9], colour1[9], colour2[9];
    float curve[kCurvePoints], inverse[kCurvePoints];
    // Needs both the option and a second model; otherwise the first model is written alone as a
    // single-illuminant profile.
    const bool dual = options->dualIlluminant && second;
    if (dual) {
        float otherForward[9];
        // The second model supplies ColorMatrix1 and the first one ColorMatrix2. The first is
        // asked last into the same curve and exposureScale, so its values are the ones that
        // remain; this forward matrix is not used.
        const int16_t result = second->dngMatrices(otherForward, colour1, curve, inverse,
                                                   kCurvePoints, &options->exposureScale);
        if (result != EngineResult::Success)
            return result;
    }
    const int16_t matrices =
        first->dngMatrices(forward, dual ? colour2 : colour1, curve, inverse, kCurvePoints,
                           &options->exposureScale, &options->chartWhite);
    if (matrices != EngineResult::Success)
        return matrices;

    // Holds only pointers, so name must not change from here on.
    const DcpTexts texts{name.c_str(), cameraModel, cprt, exif, wofl, data_->targetText};
    uint8_t* profile = nullptr;
    uint32_t size = 0;
    int16_t result =
        dual ? writeDualIlluminantDCP(texts, colour1, colour2, curve, *options, &profile, &size)
             : writeSingleIlluminantDCP(texts, colour1, forward, curve, options, &profile, &size);
    if (result != EngineResult::Success)
        return result;
    ProfileOutputFile file;
    // The path is complete by now, so false keeps a bare "Studio.dcp" out of the ICC colour
    // directory.
    if (OpenProfileFile(&file, filePath.c_str(), false) != EngineResult::Success) {
        result = EngineResult::DcpOpenFailed;
    } else if (std::fwrite(profile, 1, size, file.stream()) != size || !file.commit()) {
        EngineWarning("ProfileWriter::writeDCP: %s was not written whole", filePath.c_str());
        result = EngineResult::DcpWriteFailed;
    }
    // Reached whether or not the file was written; the earlier error return has no block to
    // release, since layOutDcp hands one out on success only.
    EngineFree(profile);
    return result;
}
