#pragma once

#include <cstdint>

// State of one MD5 message digest (RFC 1321). After MD5Final, `digest` holds the 16 bytes.
struct MD5Context {
    uint32_t state[4];
    uint64_t byteCount;
    uint8_t pending[64];
    uint8_t digest[16];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const uint8_t* bytes, uint32_t byteCount);
void MD5Final(MD5Context* context);
