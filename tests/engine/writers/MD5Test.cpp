/*
 * Runs the MD5 code over the known messages of RFC 1321, once in a single update and once in
 * pieces of changing length, and compares the digests as hexadecimal text. A context goes through
 * MD5Init, updates and MD5Final before its digest is read.
 */
#include "writers/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string hex(const uint8_t digest[16]) {
    std::string text;
    // Two digits and the terminator that snprintf adds.
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

// The test suite of RFC 1321, appendix A.5.
struct Case {
    const char* message;
    const char* digest;
};
const Case kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, Rfc1321SuiteInOnePiece) {
    for (const Case& c : kRfc1321Suite) {
        SCOPED_TRACE(c.message);
        MD5Context context;
        MD5Init(&context);
        // The empty message makes an update of length 0 here; in the test with pieces it gets no
        // update at all.
        MD5Update(&context, reinterpret_cast<const uint8_t*>(c.message),
                  static_cast<uint32_t>(std::strlen(c.message)));
        MD5Final(&context);
        EXPECT_EQ(hex(context.digest), c.digest);
    }
}

// Pieces that straddle the 64-byte blocks give the same digest as one piece.
TEST(MD5, Rfc1321SuiteInUnevenPieces) {
    for (const Case& c : kRfc1321Suite) {
        SCOPED_TRACE(c.message);
        MD5Context context;
        MD5Init(&context);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.message);
        uint32_t left = static_cast<uint32_t>(std::strlen(c.message));
        // The lengths run 1, 4, 13, 40, 51 and stay between 1 and 70. After 58 bytes the fifth
        // piece crosses the 64-byte border of the 80-character message.
        for (uint32_t piece = 1; left > 0; piece = piece * 3 % 70 + 1) {
            const uint32_t take = piece < left ? piece : left;
            MD5Update(&context, bytes, take);
            bytes += take;
            left -= take;
        }
        MD5Final(&context);
        EXPECT_EQ(hex(context.digest), c.digest);
    }
}

} // namespace
