/*
 * Builds each number from its bytes, most significant first, by shifting, so the same code gives
 * big-endian memory on any host. The array version applies this element by element.
 */
#include "writers/ByteOrder.h"

#include <cstring>

// 0x1234 is laid down as the bytes 12 34; a little-endian host then reads the result as 0x3412.
uint16_t SwapU16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint16_t result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

uint32_t SwapU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint32_t result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

void SwapArrayBytes(void* data, size_t byteCount, int width) {
    auto* bytes = static_cast<uint8_t*>(data);
    if (width == 2) {
        for (size_t at = 0; at + 2 <= byteCount; at += 2) {
            uint16_t value;
            // Copying through a local lets `data` start at any address, aligned or not.
            std::memcpy(&value, bytes + at, 2);
            value = SwapU16(value);
            std::memcpy(bytes + at, &value, 2);
        }
    } else if (width == 4) {
        for (size_t at = 0; at + 4 <= byteCount; at += 4) {
            uint32_t value;
            std::memcpy(&value, bytes + at, 4);
            value = SwapU32(value);
            std::memcpy(bytes + at, &value, 4);
        }
    }
}
