#pragma once

#include <cstddef>
#include <cstdint>

// Lays out a DNG camera profile: the little-endian TIFF-like "IIRC" file of one IFD. Entries
// are added in the order their data blocks follow the IFD; the IFD itself lists them in
// ascending tag order, ends with a zero next-IFD word, and the file ends with four zero bytes.
// Values of four bytes or less stand in their entry. The layout keeps pointers to the values it
// is given; they must live until write() has run.
class DcpLayout {
public:
    enum Type : uint16_t {
        Byte = 1,
        Ascii = 2,
        Short = 3,
        Long = 4,
        SRational = 10,
        Float = 11,
    };

    // Adds a NUL-terminated text; its count includes the NUL.
    void addAscii(uint16_t tag, const char* text);
    // Adds `count` bytes.
    void addBytes(uint16_t tag, const uint8_t* bytes, uint32_t count);
    void addShort(uint16_t tag, uint16_t value);
    void addLongs(uint16_t tag, const uint32_t* values, uint32_t count);
    void addFloats(uint16_t tag, const float* values, uint32_t count);
    // Each value as (value x 10000 truncated towards zero, 10000).
    void addSRationals(uint16_t tag, const float* values, uint32_t count);

    // Bytes of the file, or 0 when it would not fit 32-bit offsets, a value is not a finite
    // number, or more entries were added than the layout holds.
    uint64_t size() const;
    // Writes the file into `buffer` of size() bytes.
    void write(uint8_t* buffer) const;

    static constexpr int kMaxEntries = 16;

private:
    struct Entry {
        uint16_t tag;
        Type type;
        uint32_t count;
        const void* values;
        uint16_t inlineShort;
    };
    void add(uint16_t tag, Type type, uint32_t count, const void* values);
    static uint64_t valueBytes(const Entry& entry);
    static void putValues(const Entry& entry, uint8_t* at);
    bool finite() const;

    Entry entries_[kMaxEntries] = {};
    int count_ = 0;
    bool overfull_ = false;
};
