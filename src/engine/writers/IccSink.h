#pragma once

#include <cstddef>
#include <cstdint>

// Writes ICC data, big-endian, at a cursor. Without a buffer it only counts, so that one piece of
// code both measures a profile and writes it. Writes beyond the capacity are dropped and remembered
// (overflowed()); nothing is ever written past the end of the buffer.
class IccSink {
public:
    // Counts only: no buffer, no limit.
    IccSink() = default;
    // Writes into `buffer` of `capacity` bytes, from offset 0.
    IccSink(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    size_t position() const { return position_; }
    bool overflowed() const { return overflowed_; }
    bool measuring() const { return buffer_ == nullptr; }

    void put8(uint8_t value) { putBytes(&value, 1); }
    void put16(uint16_t value);
    void put32(uint32_t value);
    void putBytes(const void* bytes, size_t count);
    void putZeros(size_t count);
    // Host-order 16-bit entries, written big-endian.
    void put16Array(const uint16_t* values, size_t count);
    // Zero bytes up to the next multiple of 4 from the start of the buffer.
    void padTo4();

    // Overwrites a 32-bit number at an offset already written.
    void set32(size_t at, uint32_t value);
    // Overwrites bytes at an offset already written.
    void setBytes(size_t at, const void* bytes, size_t count);

    // The bytes written so far, or null when counting.
    uint8_t* data() { return buffer_; }

private:
    // Where `count` bytes go at `at`, or null when counting or when they do not fit.
    uint8_t* room(size_t at, size_t count);

    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t position_ = 0;
    bool overflowed_ = false;
};
