/*
 * Builds the file image in two passes over the same entry list. The add calls only note tag, type,
 * count and pointer; size() then checks the list and sums the bytes, and write() repeats that
 * arithmetic to place them. Errors while adding are latched in overfull_ and surface as a size of
 * 0, so a caller adds everything, asks for the size, allocates, and writes only if it was not 0. A
 * change to the layout must be made in both size() and write().
 */
#include "writers/DcpLayout.h"

#include "base/EngineLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr uint64_t kHeaderBytes = 8;
constexpr uint64_t kEntryBytes = 12;
constexpr int32_t kRationalDenominator = 10000;

// Shifting the bytes out makes the file little-endian whatever the host.
void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
uint64_t paddedTo4(uint64_t bytes) {
    return (bytes + 3) & ~uint64_t(3);
}

// Numerator of value / 10000, kept inside the signed 32-bit range. The product is taken in
// single precision, as the value was computed, so that 0.02f gives 200 and not 199.
int32_t rationalNumerator(float value) {
    const double scaled = std::trunc(value * float(kRationalDenominator));
    const double limit = std::numeric_limits<int32_t>::max();
    // Clamping comes before the cast because converting an out-of-range double is undefined. It
    // takes effect beyond about 214748, and also when the single-precision product overflows to
    // infinity. NaN would pass through it, which is why finite() has to run first.
    return int32_t(std::clamp(scaled, -limit, limit));
}

} // namespace

// An entry beyond the limit is dropped and overfull_ stays set for the life of the layout.
void DcpLayout::add(uint16_t tag, Type type, uint32_t count, const void* values) {
    if (count_ == kMaxEntries) {
        overfull_ = true;
        return;
    }
    entries_[count_++] = Entry{tag, type, count, values, 0};
}

void DcpLayout::addAscii(uint16_t tag, const char* text) {
    const size_t length = std::strlen(text);
    // Leaves room for the NUL, so that length + 1 still fits the 32-bit count.
    if (length >= std::numeric_limits<uint32_t>::max()) {
        overfull_ = true;
        return;
    }
    add(tag, Ascii, uint32_t(length + 1), text);
}

void DcpLayout::addBytes(uint16_t tag, const uint8_t* bytes, uint32_t count) {
    add(tag, Byte, count, bytes);
}

void DcpLayout::addShort(uint16_t tag, uint16_t value) {
    add(tag, Short, 1, nullptr);
    // The number is stored in the entry itself, since a pointer to the parameter would dangle. If
    // add() refused the entry, the last slot belongs to an earlier tag and must not be touched.
    if (!overfull_)
        entries_[count_ - 1].inlineShort = value;
}

void DcpLayout::addLongs(uint16_t tag, const uint32_t* values, uint32_t count) {
    add(tag, Long, count, values);
}

void DcpLayout::addFloats(uint16_t tag, const float* values, uint32_t count) {
    add(tag, Float, count, values);
}

void DcpLayout::addSRationals(uint16_t tag, const float* values, uint32_t count) {
    add(tag, SRational, count, values);
}

// Decides whether a value stands in its entry or gets a block of its own, so size() and write()
// both rely on it. A matrix of nine SRationals takes 72 bytes.
uint64_t DcpLayout::valueBytes(const Entry& entry) {
    switch (entry.type) {
    case Byte:
    case Ascii:
        return entry.count;
    case Short:
        return uint64_t(entry.count) * 2;
    case Long:
    case Float:
        return uint64_t(entry.count) * 4;
    case SRational:
        return uint64_t(entry.count) * 8;
    }
    return 0;
}

bool DcpLayout::finite() const {
    for (int i = 0; i < count_; ++i) {
        const Entry& entry = entries_[i];
        if (entry.type != Float && entry.type != SRational)
            continue;
        const auto* values = static_cast<const float*>(entry.values);
        for (uint32_t k = 0; k < entry.count; ++k)
            if (!std::isfinite(values[k]))
                return false;
    }
    return true;
}

uint64_t DcpLayout::size() const {
    if (overfull_) {
        EngineWarning("DcpLayout::size: more entries than a profile holds");
        return 0;
    }
    if (!finite()) {
        EngineWarning("DcpLayout::size: a value is not a finite number");
        return 0;
    }
    // Header, entry count, entries and next-IFD word. For one Short and one nine-value SRational
    // matrix this is 8 + 2 + 24 + 4 = 38; the matrix adds 72 and the closing zeros 4, giving 114.
    uint64_t total = kHeaderBytes + 2 + kEntryBytes * count_ + 4;
    for (int i = 0; i < count_; ++i) {
        const uint64_t bytes = valueBytes(entries_[i]);
        if (bytes > 4)
            total += paddedTo4(bytes);
        // Stopping early loses nothing, because the test after the loop refuses the same total.
        if (total > std::numeric_limits<uint32_t>::max())
            break;
    }
    total += 4;
    if (total > std::numeric_limits<uint32_t>::max()) {
        EngineWarning("DcpLayout::size: the profile exceeds 32-bit offsets");
        return 0;
    }
    return total;
}

// Short is read from inlineShort because its `values` pointer is null. Floats are written as their
// bit patterns, not converted.
void DcpLayout::putValues(const Entry& entry, uint8_t* at) {
    switch (entry.type) {
    case Byte:
    case Ascii:
        std::memcpy(at, entry.values, entry.count);
        return;
    case Short:
        put16(at, entry.inlineShort);
        return;
    case Long: {
        const auto* values = static_cast<const uint32_t*>(entry.values);
        for (uint32_t k = 0; k < entry.count; ++k)
            put32(at + 4 * k, values[k]);
        return;
    }
    case Float: {
        const auto* values = static_cast<const float*>(entry.values);
        for (uint32_t k = 0; k < entry.count; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &values[k], 4);
            put32(at + 4 * k, bits);
        }
        return;
    }
    case SRational: {
        const auto* values = static_cast<const float*>(entry.values);
        for (uint32_t k = 0; k < entry.count; ++k) {
            put32(at + 8 * k, uint32_t(rationalNumerator(values[k])));
            put32(at + 8 * k + 4, uint32_t(kRationalDenominator));
        }
        return;
    }
    }
}

// Call it only after size() has returned a non-zero value for the same entries; that result is
// also the least `buffer` must hold.
void DcpLayout::write(uint8_t* buffer) const {
    const uint64_t total = size();
    // Clearing first supplies every byte that is not written later: the next-IFD word, the padding
    // of the blocks, the unused part of short inline values and the last four bytes.
    std::memset(buffer, 0, total);
    std::memcpy(buffer, "IIRC", 4);
    put32(buffer + 4, uint32_t(kHeaderBytes));
    put16(buffer + kHeaderBytes, uint16_t(count_));

    // Sorts indices, not entries, so that the data blocks can keep the order of addition. Tags 30,
    // 10, 20 give the order 1, 2, 0.
    int order[kMaxEntries];
    for (int i = 0; i < count_; ++i)
        order[i] = i;
    std::stable_sort(order, order + count_,
                     [this](int a, int b) { return entries_[a].tag < entries_[b].tag; });

    // The next-IFD word stays zero; the data blocks follow it in the order of addition.
    const uint64_t ifdEnd = kHeaderBytes + 2 + kEntryBytes * count_;
    uint64_t dataAt = ifdEnd + 4;
    // Indexed by order of addition, not by IFD slot, hence the lookup through order[slot] below.
    uint32_t offsets[kMaxEntries] = {};
    for (int i = 0; i < count_; ++i) {
        const uint64_t bytes = valueBytes(entries_[i]);
        if (bytes <= 4)
            continue;
        offsets[i] = uint32_t(dataAt);
        putValues(entries_[i], buffer + dataAt);
        dataAt += paddedTo4(bytes);
    }
    for (int slot = 0; slot < count_; ++slot) {
        const Entry& entry = entries_[order[slot]];
        uint8_t* at = buffer + kHeaderBytes + 2 + kEntryBytes * slot;
        put16(at, entry.tag);
        put16(at + 2, entry.type);
        put32(at + 4, entry.count);
        if (valueBytes(entry) <= 4)
            putValues(entry, at + 8);
        else
            put32(at + 8, offsets[order[slot]]);
    }
}
