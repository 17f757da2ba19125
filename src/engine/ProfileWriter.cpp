/*
 * Sizes and allocates the tables of a scanner profile and serialises the profile in ICC form. The
 * constructor runs init(), which sets defaults and byte counts, and then allocateTables(), which
 * relies on them; gridTooLarge_ carries a size failure from one to the other. writeICC() runs
 * assemble() twice, first with a measuring sink to learn the size and then into memory of that
 * size. The tables belong to the ProfileData passed in, not to the writer.
 */
#include "ProfileWriter.h"

#include "EngineMemory.h"
#include "IccElements.h"
#include "MD5.h"
#include "ProfileFiles.h"
#include "ResultCodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kVersion2 = 0x02000000;
constexpr uint32_t kVersion4 = 0x04300000;
constexpr size_t kHeaderBytes = 128;
constexpr size_t kProfileIdOffset = 84;
// Covers the largest table assemble() can reserve: 19 rows plus one each for version 4, the
// private matrix tag and the target text.
constexpr int kMaxTags = 22;

struct TagEntry {
    uint32_t signature;
    uint32_t offset;
    uint32_t size;
};

// Grid entries of `points` per dimension over `inputs` dimensions, or 0 when beyond 32 bits.
uint64_t gridEntries(uint32_t points, uint32_t inputs) {
    // Both factors are below 2^32 at each multiplication, so the product fits 64 bits before it is
    // tested. 32 points over 3 inputs give 32768; over 7 inputs they give 2^35, hence 0.
    uint64_t entries = 1;
    for (uint32_t i = 0; i < inputs; ++i) {
        entries *= points;
        if (entries > std::numeric_limits<uint32_t>::max())
            return 0;
    }
    return entries;
}

uint16_t* copyBlock(const uint16_t* source, size_t bytes) {
    auto* copy = static_cast<uint16_t*>(EngineAlloc(bytes));
    if (copy && source)
        std::memcpy(copy, source, bytes);
    return copy;
}

// Deep copy of a null-terminated pointer array of `count` tables of `bytes` each.
int16_t copyTables(uint16_t*** target, uint16_t* const* source, uint16_t count, size_t bytes) {
    *target = nullptr;
    // A missing source array is no error; the target is then null as well.
    if (!source)
        return EngineResult::Success;
    // The extra slot is for the null entry that freeTables() looks for. No code here writes it, so
    // it depends on EngineAlloc returning zeroed memory.
    auto** tables = static_cast<uint16_t**>(EngineAlloc((count + 1) * sizeof(uint16_t*)));
    if (!tables)
        return EngineResult::OutOfMemory;
    for (uint16_t i = 0; i < count; ++i) {
        tables[i] = copyBlock(source[i], bytes);
        if (!tables[i]) {
            // Frees by index, since the array is only partly filled at this point.
            for (uint16_t j = 0; j < i; ++j)
                EngineFree(tables[j]);
            EngineFree(tables);
            return EngineResult::OutOfMemory;
        }
    }
    *target = tables;
    return EngineResult::Success;
}

// Replaces the record's tables, using the byte counts set by setUpLutAtoB(). The b and m curves
// come one per output channel, the a curves one per input channel. On failure everything is
// released, so no half-built record remains.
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

ProfileWriter::ProfileWriter(ProfileData* data, int16_t* result, int gridFlag) : data_(data) {
    init(gridFlag);
    // Has to follow init(), which sets the byte counts. A caller passing a null result is not told
    // of a failure here.
    const int16_t code = allocateTables();
    if (result)
        *result = code;
}

// Sets channels, grid points and byte counts without allocating. For a colour space not listed,
// gridFlag itself is the number of grid entries, and the record keeps the input channels and grid
// points it came with.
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
    // Three 16-bit outputs take 6 bytes per entry: "4CLR" has 17^4 = 83521 entries and so 501126
    // bytes.
    const uint64_t bytes = entries * 6;
    // The flag is never reset within a run, so one oversized record makes allocateTables() refuse
    // them all.
    gridTooLarge_ = gridTooLarge_ || bytes > std::numeric_limits<uint32_t>::max();
    record.gridBytes = gridTooLarge_ ? 0 : static_cast<uint32_t>(bytes);
}

void ProfileWriter::setUpLut(LutRecord& record, uint32_t space, uint8_t gridPoints) {
    if (space == FourCC("RGB ") || space == FourCC("CMY ") || space == FourCC("3CLR"))
        record.inputChannels = 3;
    // Matches "4CLR" to "8CLR" by building each name. For any other space the record keeps its own
    // channel count.
    for (uint16_t inputs = 4; inputs <= 8; ++inputs) {
        const char name[5] = {char('0' + inputs), 'C', 'L', 'R', 0};
        if (space == FourCC(name))
            record.inputChannels = inputs;
    }
    // Any type other than "mft1" is treated as "mft2", so the sizes below have two cases.
    if (record.type != FourCC("mft1"))
        record.type = FourCC("mft2");
    const bool sixteenBit = record.type == FourCC("mft2");
    record.gridPoints = gridPoints;
    record.outputChannels = 3;
    // Both cases have 256 entries per table, of two bytes or of one.
    record.inputTableBytes = record.outputTableBytes = sixteenBit ? 512 : 256;
    const uint64_t entries = gridEntries(gridPoints, record.inputChannels);
    const uint64_t bytes = entries * (sixteenBit ? 6 : 3);
    // With 32 points in "mft2", five inputs need 201326592 bytes and pass; six need 6442450944 and
    // are refused. The zero test catches grids gridEntries() has already given up on.
    gridTooLarge_ = gridTooLarge_ || entries == 0 || bytes > std::numeric_limits<uint32_t>::max();
    record.gridBytes = gridTooLarge_ ? 0 : static_cast<uint32_t>(bytes);
}

void ProfileWriter::init(int gridFlag) {
    ProfileData& data = *data_;
    gridTooLarge_ = false;
    SetPcsScaling(&data);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            data.colorants[c][i] = c == i ? 1.0f : 0.0f;
    std::memset(data.mediaBlack, 0, sizeof data.mediaBlack);

    // Settled before the grid size, which depends on the connection space.
    if (data.pcs == 0 || data.pcs == FourCC("    "))
        data.pcs = FourCC("Lab ");
    uint8_t gridPoints = 32;
    // Two points per axis make an RGB grid of 8 entries, 48 bytes at 16 bits. Only the low byte of
    // gridFlag counts here, so 256 has the same effect as 0.
    if (data.pcs == FourCC("XYZ ") && (gridFlag & 0xFF) == 0)
        gridPoints = 2;

    const uint32_t space = data.dataColourSpace;
    if (data.lutAtoBUsed[0]) {
        setUpLutAtoB(data.lutAtoB[0], space, gridPoints, gridFlag);
        // For spaces other than RGB the second record keeps the sizes it came with.
        if (data.lutAtoBUsed[1] && space == FourCC("RGB "))
            setUpLutAtoB(data.lutAtoB[1], space, gridPoints, gridFlag);
    } else {
        setUpLut(data.lut[0], space, gridPoints);
    }

    std::memset(data.builderFlags, 0, sizeof data.builderFlags);
    data.maxValues[0] = data.maxValues[1] = 65535;
    std::memset(data.counters, 0, sizeof data.counters);
}

int16_t ProfileWriter::allocateTables() {
    ProfileData& data = *data_;
    // Tested before anything is allocated, because the byte counts were set to 0 along with the
    // flag.
    if (gridTooLarge_) {
        std::fprintf(stderr, "ProfileWriter::allocateTables: the look-up table's grid is too "
                             "large to hold\n");
        return EngineResult::OutOfMemory;
    }
    LutRecord& lut = data.lut[0];
    // A grid already supplied by the caller is kept; a new one is made only on request.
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
        // makeIdentityTables() overwrites the pointers without freeing them, so old tables have to
        // be released first.
        FreeLutTables(&lut); // the builder's grid stays
        if (makeIdentityTables(&lut.inputTables, lut.inputTableBytes, lut.inputChannels) != 0 ||
            makeIdentityTables(&lut.outputTables, lut.outputTableBytes, lut.outputChannels) != 0)
            return EngineResult::OutOfMemory;
    }
    // Comes last so that the copies take over the finished tables and grid of the first record.
    // Whatever was made before a failure stays in the data for its owner to free.
    for (int r = 1; r < 3; ++r)
        if (data.lutUsed[r] && copyLutRecord(&data.lut[r], lut) != 0)
            return EngineResult::OutOfMemory;
    return EngineResult::Success;
}

// Builds a null-terminated array of linear ramps. The target is set only when all tables exist and
// is null otherwise; a previous array is not freed. The terminator again depends on zeroed memory
// from EngineAlloc.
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
        // A size of 256 bytes means 8-bit entries equal to their index; other sizes are filled as
        // 16-bit ramps.
        if (byteSize == 256) {
            auto* bytes = reinterpret_cast<uint8_t*>(made[t]);
            for (int v = 0; v < 256; ++v)
                bytes[v] = static_cast<uint8_t>(v);
        } else {
            const unsigned entries = byteSize / 2u;
            // Rounds to the nearest step. For 512 bytes entry 1 is (65535 + 127) / 255 = 257 and
            // entry 255 is 65535. The test for more than one entry prevents a division by zero.
            for (unsigned v = 0; v < entries && entries > 1; ++v)
                made[t][v] =
                    static_cast<uint16_t>((v * 65535u + (entries - 1) / 2) / (entries - 1));
        }
    }
    *tables = made;
    return EngineResult::Success;
}

int16_t ProfileWriter::copyLutRecord(LutRecord* target, const LutRecord& source) {
    // Target and source must be different records, since the target's tables are freed before the
    // source is read.
    FreeLutRecord(target);
    *target = source;
    // The assignment copied the source's pointers. They are cleared before the deep copy, or a
    // failure would free tables the source still owns.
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

int16_t ProfileWriter::buildMatrixGammaLut(LutAtoBRecord* record, uint32_t colourSpace) {
    const unsigned points = record->gridPoints;
    const unsigned curveEntries = record->aCurveBytes / 2u;
    // Everything the loops below write to is checked first: three channels each way, a grid with
    // room for points³ entries of 6 bytes, and curves of at least two entries, as the scaling
    // divides by entries - 1.
    if (colourSpace != FourCC("RGB ") || record->inputChannels != 3 ||
        record->outputChannels != 3 || points < 2 || !record->grid ||
        record->gridBytes < points * points * points * 6 || !record->aCurves || curveEntries < 2) {
        std::fprintf(stderr, "ProfileWriter::buildMatrixGammaLut: not an RGB table to fill\n");
        return EngineResult::CouldNotStart;
    }
    for (int i = 0; i < 9; ++i)
        record->matrix[i] = data_->matrix[i] * 0.5f;
    for (int i = 9; i < 12; ++i)
        record->matrix[i] = 0.0f;

    // Two points give a step of 65536 and 17 points a step of 4096. In both cases the last node
    // comes to 65536, which node() caps at 65535 to fit 16 bits.
    const unsigned step = 65536 / (points - 1);
    const auto node = [step](unsigned i) {
        return static_cast<uint16_t>(i * step > 65535 ? 65535 : i * step);
    };
    // Every node holds its own coordinates, so the grid is an identity. Blue varies fastest, as
    // the nesting of the loops must keep it.
    uint16_t* value = record->grid;
    for (unsigned r = 0; r < points; ++r)
        for (unsigned g = 0; g < points; ++g)
            for (unsigned b = 0; b < points; ++b) {
                *value++ = node(r);
                *value++ = node(g);
                *value++ = node(b);
            }

    for (int c = 0; c < 3; ++c) {
        // The first curve entry is read as gamma times 1000; without one the curve is linear. For
        // 2000 and 256 entries, entry 51 is 0.2² · 65535, stored as 2621.
        const double gamma =
            data_->trc[c] && data_->trcCount[c] >= 1 ? data_->trc[c][0] / 1000.0 : 1.0;
        uint16_t* curve = record->aCurves[c];
        for (unsigned i = 0; i < curveEntries; ++i) {
            double v = std::pow(double(i) / (curveEntries - 1), gamma) * 65535.0;
            // Written as a negation so that NaN becomes 0 too.
            if (!(v >= 0.0))
                v = 0.0;
            curve[i] = static_cast<uint16_t>(v > 65535.0 ? 65535.0 : v);
        }
    }
    return EngineResult::Success;
}

// Writes header, tag data and tag table in one pass and returns the total size. A measuring run
// and a writing run must take the same path, so the output may depend only on the arguments and on
// data that stays unchanged between them.
size_t ProfileWriter::assemble(IccSink& sink, uint32_t creator, const Texts& texts, bool forceXYZ,
                               bool privateMatrixTag, bool version4) const {
    const ProfileData& data = *data_;
    // The table is reserved before the tags are known, so this must not fall below the number of
    // elements written later. Unused rows stay zero.
    const int capacity = 19 + version4 + privateMatrixTag + (data.targetText != nullptr);
    writeProfileHeader(sink, {version4 ? kVersion4 : kVersion2,
                              FourCC("scnr"),
                              data.dataColourSpace,
                              data.pcs,
                              {0, 0},
                              creator});
    sink.putZeros(4 + 12 * size_t(capacity));

    TagEntry entries[kMaxTags];
    int count = 0;
    // Notes where the data starts, writes it and pads to 4 bytes, which keeps the next element
    // aligned.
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
    // Optional texts get no tag at all when null.
    if (texts.exif)
        element(FourCC("Exif"), [&] { writeTextTag(sink, texts.exif); });
    if (texts.wofl)
        element(FourCC("wofl"), [&] { writeTextTag(sink, texts.wofl); });
    element(FourCC("wtpt"), [&] { writeXYZTag(sink, data.mediaWhite); });
    element(FourCC("bkpt"), [&] { writeXYZTag(sink, data.mediaBlack); });
    if (!version4) {
        const uint32_t colorantTags[3] = {FourCC("rXYZ"), FourCC("gXYZ"), FourCC("bXYZ")};
        const uint32_t curveTags[3] = {FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC")};
        for (int c = 0; c < 3; ++c)
            element(colorantTags[c], [&] { writeXYZTag(sink, data.colorants[c]); });
        for (int c = 0; c < 3; ++c)
            element(curveTags[c], [&] { writeCurvTag(sink, data.trcCount[c], data.trc[c]); });
    }
    // With forceXYZ the look-up tables are left out, and so is the private matrix, even if asked
    // for.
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
            // Takes the latest entry, so no other element may be written between A2B0 and this
            // point.
            const TagEntry shared = entries[count - 1]; // A2B1 points at A2B0's data
            entries[count++] = {FourCC("A2B1"), shared.offset, shared.size};
        }
        if (privateMatrixTag)
            element(FourCC("P1MX"), [&] { writePrivateMatrixTag(sink, data.matrix); });
    }

    // Fills in what was unknown at the start: the size at byte 0, the tag count at byte 128 and
    // the rows from byte 132, 12 bytes each. Row 1 thus begins at byte 144.
    const size_t size = sink.position();
    sink.set32(0, static_cast<uint32_t>(size));
    sink.set32(kHeaderBytes, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        sink.set32(kHeaderBytes + 4 + 12 * i, entries[i].signature);
        sink.set32(kHeaderBytes + 8 + 12 * i, entries[i].offset);
        sink.set32(kHeaderBytes + 12 + 12 * i, entries[i].size);
    }
    // The digest covers the whole profile, so it is taken after the last change to the table and
    // stored only then. A measuring sink has no bytes to digest, and an overflowed one lacks some.
    if (version4 && !sink.measuring() && !sink.overflowed()) {
        MD5Context md5;
        MD5Init(&md5);
        MD5Update(&md5, sink.data(), static_cast<uint32_t>(size));
        MD5Final(&md5);
        sink.setBytes(kProfileIdOffset, md5.digest, sizeof md5.digest);
    }
    return size;
}

int16_t ProfileWriter::writeICC(const char* path, uint32_t creator, const char* cprt,
                                const char* exif, const char* wofl, bool forceXYZ,
                                bool privateMatrixTag, bool version4, uint8_t* block,
                                uint32_t* size) {
    // This changes the profile data itself and stays in force after the call.
    if (forceXYZ)
        data_->pcs = FourCC("XYZ ");
    const Texts texts{cprt ? cprt : "", exif, wofl};
    IccSink measure;
    const size_t profileSize =
        assemble(measure, creator, texts, forceXYZ, privateMatrixTag, version4);
    // Offsets and sizes in the file are 32-bit fields.
    if (profileSize > std::numeric_limits<uint32_t>::max()) {
        std::fprintf(stderr, "ProfileWriter::writeICC: the profile exceeds the ICC size limit\n");
        return EngineResult::IccWriteFailed;
    }

    // With a block the path is not used. On entry *size is the room in the block, on success the
    // bytes used; a refusal leaves both block and *size untouched.
    if (block) {
        if (!size || profileSize > *size) {
            std::fprintf(stderr,
                         "ProfileWriter::writeICC: the profile of %zu bytes does not fit the "
                         "block of %u bytes\n",
                         profileSize, size ? *size : 0u);
            return EngineResult::IccWriteFailed;
        }
        IccSink sink(block, profileSize);
        assemble(sink, creator, texts, forceXYZ, privateMatrixTag, version4);
        *size = static_cast<uint32_t>(profileSize);
        return EngineResult::Success;
    }

    // The profile is assembled in memory before the file is opened, so running out of memory
    // creates no file.
    auto* buffer = static_cast<uint8_t*>(EngineAlloc(profileSize));
    if (!buffer)
        return EngineResult::OutOfMemory;
    IccSink sink(buffer, profileSize);
    assemble(sink, creator, texts, forceXYZ, privateMatrixTag, version4);
    // Unless commit() succeeds, the destructor removes the temporary file, so the error paths need
    // no clean-up of their own.
    ProfileOutputFile file;
    int16_t result = OpenProfileFile(&file, path, true);
    if (result == EngineResult::Success) {
        if (std::fwrite(buffer, 1, profileSize, file.stream()) != profileSize) {
            std::fprintf(stderr, "ProfileWriter::writeICC: %s was not written whole\n",
                         file.path().c_str());
            result = EngineResult::IccWriteFailed;
        } else if (!file.commit()) {
            result = EngineResult::IccWriteFailed;
        }
    }
    EngineFree(buffer);
    return result;
}
