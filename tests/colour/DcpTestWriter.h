/*
 * Collects tagged values and lays them out as a TIFF-style file in memory. The typed add functions
 * encode their values at once, in the byte order fixed by the constructor, and pass them to add,
 * which stores them as entries. bytes() then works out the offsets and builds the file without
 * changing the writer, so it can be called again after more entries are added; save writes the
 * same bytes to disk. Entries are not sorted, so the caller chooses the tag order.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Writes small DNG camera profiles for tests: the header ("IIRC" or "MMCR"), one IFD at offset
// 8 with the entries in the order they were added, then the values that do not fit an entry.
class DcpTestWriter {
public:
    explicit DcpTestWriter(bool bigEndian = false) : bigEndian_(bigEndian) {}

    void addSRationals(uint16_t tag, const std::vector<std::pair<int32_t, int32_t>>& values) {
        std::vector<uint8_t> bytes;
        for (const auto& [numerator, denominator] : values) {
            // The cast keeps the two's complement bits, so -1 is stored as FFFFFFFF.
            put32(bytes, uint32_t(numerator));
            put32(bytes, uint32_t(denominator));
        }
        // The count is in rationals, not bytes: nine pairs give a count of 9 and 72 bytes.
        add(tag, 10, uint32_t(values.size()), bytes);
    }
    // A matrix with the denominator 10000.
    void addMatrix(uint16_t tag, const double m[9]) {
        std::vector<std::pair<int32_t, int32_t>> values;
        // Rounds instead of cutting off, since a product such as 0.4361 * 10000 may land just
        // below 4361. The array must hold nine values; the compiler does not check the size.
        for (int i = 0; i < 9; ++i)
            values.emplace_back(int32_t(std::lround(m[i] * 10000.0)), 10000);
        addSRationals(tag, values);
    }
    void addShort(uint16_t tag, uint16_t value) {
        std::vector<uint8_t> bytes;
        put16(bytes, value);
        add(tag, 3, 1, bytes);
    }
    void addLongs(uint16_t tag, const std::vector<uint32_t>& values) {
        std::vector<uint8_t> bytes;
        for (uint32_t value : values)
            put32(bytes, value);
        add(tag, 4, uint32_t(values.size()), bytes);
    }
    void addFloats(uint16_t tag, const std::vector<float>& values) {
        std::vector<uint8_t> bytes;
        for (float value : values) {
            uint32_t bits;
            // Copies the bit pattern so that put32 can order its bytes; converting the value would
            // drop the fraction.
            std::memcpy(&bits, &value, sizeof bits);
            put32(bytes, bits);
        }
        add(tag, 11, uint32_t(values.size()), bytes);
    }
    // Text with its terminating NUL, as ASCII.
    void addText(uint16_t tag, const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        add(tag, 2, uint32_t(bytes.size()), bytes);
    }
    void addBytes(uint16_t tag, const std::vector<uint8_t>& bytes) {
        add(tag, 1, uint32_t(bytes.size()), bytes);
    }
    // An entry as given: `bytes` are the values in file order.
    void add(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& bytes) {
        entries_.push_back({tag, type, count, bytes});
    }

    QByteArray bytes() const {
        std::vector<uint8_t> out;
        out.push_back(bigEndian_ ? 'M' : 'I');
        out.push_back(bigEndian_ ? 'M' : 'I');
        // Both spellings are the same 16-bit number, 0x4352, in their own byte order.
        if (bigEndian_) {
            out.push_back('C');
            out.push_back('R');
        } else {
            out.push_back('R');
            out.push_back('C');
        }
        put32(out, 8);
        put16(out, uint16_t(entries_.size()));
        // Header, entry count, 12 bytes per entry and the closing offset come before the data:
        // with two entries it starts at 8 + 2 + 24 + 4 = 38.
        uint32_t dataOffset = uint32_t(8 + 2 + 12 * entries_.size() + 4);
        std::vector<uint8_t> data;
        for (const Entry& entry : entries_) {
            put16(out, entry.tag);
            put16(out, entry.type);
            put32(out, entry.count);
            // Up to 4 bytes sit in the entry itself, at the front and padded with zeros: a
            // big-endian short 17 becomes 00 11 00 00.
            if (entry.bytes.size() <= 4) {
                std::vector<uint8_t> inline4 = entry.bytes;
                inline4.resize(4, 0);
                out.insert(out.end(), inline4.begin(), inline4.end());
            } else {
                // The offset must be taken before the append. With two entries, a 72-byte matrix
                // goes to 38 and the next long value to 110.
                put32(out, dataOffset + uint32_t(data.size()));
                data.insert(data.end(), entry.bytes.begin(), entry.bytes.end());
                // Keeps each value at an even offset, as TIFF asks; dataOffset is itself even.
                if (data.size() % 2 != 0)
                    data.push_back(0);
            }
        }
        // A next-IFD offset of 0 ends the chain.
        put32(out, 0);
        out.insert(out.end(), data.begin(), data.end());
        return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
    }

    bool save(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes()) == bytes().size();
    }

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> bytes;
    };

    void put16(std::vector<uint8_t>& out, uint16_t v) const {
        if (bigEndian_) {
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        } else {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    void put32(std::vector<uint8_t>& out, uint32_t v) const {
        if (bigEndian_) {
            put16(out, uint16_t(v >> 16));
            put16(out, uint16_t(v));
        } else {
            put16(out, uint16_t(v));
            put16(out, uint16_t(v >> 16));
        }
    }

    bool bigEndian_;
    std::vector<Entry> entries_;
};
