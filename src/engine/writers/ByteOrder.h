#pragma once

#include <cstddef>
#include <cstdint>

// ICC data are big-endian whatever the host. These turn host-order numbers into numbers whose
// bytes in memory are in big-endian order.

// Converts `byteCount` bytes of elements of `width` bytes (2 or 4) in place; other widths leave
// the bytes unchanged. A trailing partial element is left alone.
void SwapArrayBytes(void* data, size_t byteCount, int width);

uint16_t SwapU16(uint16_t value);
uint32_t SwapU32(uint32_t value);
