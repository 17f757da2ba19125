/*
 * Cursor writes and overwrites at a given offset all get their target from room(), which alone
 * decides whether bytes are stored. The put methods then advance the cursor in any case, while the
 * set methods leave it alone.
 */
#include "writers/IccSink.h"

#include "writers/ByteOrder.h"

#include <cstring>

uint8_t* IccSink::room(size_t at, size_t count) {
    if (!buffer_)
        return nullptr;
    // Testing `at` first keeps the subtraction from wrapping. With capacity 12 and `at` 10, a
    // count of 4 fails because only 2 bytes remain.
    if (at > capacity_ || count > capacity_ - at) {
        overflowed_ = true;
        return nullptr;
    }
    return buffer_ + at;
}

void IccSink::put16(uint16_t value) {
    const uint16_t bigEndian = SwapU16(value);
    putBytes(&bigEndian, 2);
}

void IccSink::put32(uint32_t value) {
    const uint32_t bigEndian = SwapU32(value);
    putBytes(&bigEndian, 4);
}

void IccSink::putBytes(const void* bytes, size_t count) {
    if (uint8_t* target = room(position_, count))
        std::memcpy(target, bytes, count);
    // Dropped bytes count too, so position() still gives the size needed.
    position_ += count;
}

void IccSink::putZeros(size_t count) {
    if (uint8_t* target = room(position_, count))
        std::memset(target, 0, count);
    position_ += count;
}

void IccSink::put16Array(const uint16_t* values, size_t count) {
    if (uint8_t* target = room(position_, count * 2)) {
        std::memcpy(target, values, count * 2);
        SwapArrayBytes(target, count * 2, 2);
    }
    position_ += count * 2;
}

void IccSink::padTo4() {
    putZeros((4 - position_ % 4) % 4);
}

void IccSink::set32(size_t at, uint32_t value) {
    const uint32_t bigEndian = SwapU32(value);
    setBytes(at, &bigEndian, 4);
}

void IccSink::setBytes(size_t at, const void* bytes, size_t count) {
    if (uint8_t* target = room(at, count))
        std::memcpy(target, bytes, count);
}
