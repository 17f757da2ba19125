/*
 * Checks the exact bytes that the ICC number, text and sink writers produce, against expected
 * values spelt out by hand. Most tests run a writer twice: first into an IccSink without a buffer,
 * where position() yields the size, then into a vector of just that size. A writer must therefore
 * emit the same number of bytes on both passes. The remaining tests drive SwapArrayBytes and a
 * deliberately short sink directly.
 */
#include "writers/IccElements.h"
#include "writers/ByteOrder.h"
#include "writers/IccSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> encode(void (*write)(IccSink&, double), double value) {
    IccSink measure;
    write(measure, value);
    std::vector<uint8_t> bytes(measure.position());
    IccSink sink(bytes.data(), bytes.size());
    write(sink, value);
    return bytes;
}

// Gives the conversion the same signature as writeU8Fixed8 so both fit one case table. The cast
// keeps the two's complement bits: -1.0 scales to -65536, which goes out as FF FF 00 00.
void writeS15(IccSink& sink, double value) {
    sink.put32(static_cast<uint32_t>(floatToS15Fixed16(value)));
}

TEST(IccNumbers, FixedPointBytes) {
    struct Case {
        void (*write)(IccSink&, double);
        double value;
        std::vector<uint8_t> bytes;
    };
    // Expected bytes are the value times 65536, or times 256 for writeU8Fixed8, rounded to
    // nearest: 2.2 * 256 = 563.2 gives 563, or 0x0233. Out-of-range values stop at the nearest
    // limit and NaN becomes zero.
    const Case cases[] = {
        {writeS15, -1.0, {0xFF, 0xFF, 0x00, 0x00}},
        {writeS15, 0.5, {0x00, 0x00, 0x80, 0x00}},
        {writeS15, 0.9642f, {0x00, 0x00, 0xF6, 0xD6}},      // D50 X as ICC stores it
        {writeS15, -0.5 / 65536, {0xFF, 0xFF, 0xFF, 0xFF}}, // half away from zero
        {writeS15, 1e9, {0x7F, 0xFF, 0xFF, 0xFF}},          // clamped, not wrapped
        {writeS15, NAN, {0x00, 0x00, 0x00, 0x00}},
        {writeU8Fixed8, 2.2, {0x02, 0x33}},
        {writeU8Fixed8, 1.8, {0x01, 0xCD}},
        {writeU8Fixed8, -3.0, {0x00, 0x00}},
        {writeU8Fixed8, 1000.0, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encode(c.write, c.value), c.bytes);
    }
}

TEST(IccNumbers, ByteOrderTurnsHostNumbersBigEndian) {
    uint16_t shorts[2] = {0x0102, 0xA0B0};
    // Arguments are the array, its size in bytes and the element width. Comparing with memcmp
    // looks at memory order, not at numeric values.
    SwapArrayBytes(shorts, sizeof shorts, 2);
    const uint8_t expectShorts[4] = {0x01, 0x02, 0xA0, 0xB0};
    EXPECT_EQ(std::memcmp(shorts, expectShorts, 4), 0);

    uint32_t words[1] = {0x01020304};
    SwapArrayBytes(words, sizeof words, 4);
    const uint8_t expectWords[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(words, expectWords, 4), 0);

    uint32_t untouched = 0x01020304;
    // A width of 3 is not supported and must leave the data as it was.
    SwapArrayBytes(&untouched, sizeof untouched, 3);
    EXPECT_EQ(untouched, 0x01020304u);
}

TEST(IccSink, RefusesWritesPastItsEnd) {
    uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
    // The sink is told of 4 of the 6 bytes, so the last two 9s reveal a write past its end.
    IccSink sink(buffer, 4);
    sink.put16(0x0102);
    EXPECT_FALSE(sink.overflowed());
    // Two bytes are still free, yet a value that does not fit whole is dropped whole. The position
    // advances regardless, to 2 + 4 = 6.
    sink.put32(0x03040506);
    EXPECT_TRUE(sink.overflowed());
    const uint8_t expected[6] = {1, 2, 9, 9, 9, 9};
    EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);
    EXPECT_EQ(sink.position(), 6u);
}

// The 'desc' element keeps the whole ASCII text and cuts the ScriptCode copy to its field.
TEST(IccElements, DescriptionScriptCodeField) {
    // With its terminator, 66 characters exactly fill the 67-byte ScriptCode field; 67 is the
    // first length to be cut.
    for (size_t length : {0, 20, 66, 67, 100, 177, 178, 1000}) {
        SCOPED_TRACE(length);
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += char('a' + i % 26);
        IccSink measure;
        writeDescTag(measure, text.c_str());
        // 91 is 12 bytes before the text, 1 terminator, 8 zero Unicode bytes, 3 bytes of
        // ScriptCode header and the 67-byte field. The offsets below rely on this size, hence
        // ASSERT.
        ASSERT_EQ(measure.position(), length + 91);
        // The nonzero fill shows up any padding or terminator the writer fails to write.
        std::vector<uint8_t> bytes(measure.position(), 0xEE);
        IccSink sink(bytes.data(), bytes.size());
        writeDescTag(sink, text.c_str());

        const auto be32 = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
                   bytes[at + 3];
        };
        EXPECT_EQ(be32(0), 0x64657363u); // 'desc'
        EXPECT_EQ(be32(8), length + 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[12])), text);
        const size_t unicode = 12 + length + 1;
        EXPECT_EQ(be32(unicode), 0u);
        EXPECT_EQ(be32(unicode + 4), 0u);
        const size_t script = unicode + 8;
        EXPECT_EQ(bytes[script + 2], std::min<size_t>(length + 1, 67));
        const size_t kept = std::min<size_t>(length, 66);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[script + 3]), kept),
                  text.substr(0, kept));
        // Even a cut text leaves i = 66 to check, so the field always ends in a zero.
        for (size_t i = kept; i < 67; ++i)
            EXPECT_EQ(bytes[script + 3 + i], 0) << i;
    }
}

// A description holds ASCII: each other character becomes one "?", spelt in UTF-8 or as a
// single Latin-1 byte, and the counts are those of the text written.
TEST(IccElements, DescriptionWritesOneQuestionMarkPerCharacter) {
    struct Case {
        const char* text;
        std::string written;
    };
    // A hex escape runs on through every hex digit, so the character after one must not be 0-9 or
    // a-f.
    const Case cases[] = {
        {"Plain ASCII", "Plain ASCII"},
        {"M\xc3\xbcller", "M?ller"},                // UTF-8, two bytes
        {"M\xfcller", "M?ller"},                    // Latin-1
        {"\xe6\x97\xa5\xe6\x9c\xac D65", "?? D65"}, // three-byte characters
        {"Cam \xf0\x9f\x93\xb7", "Cam ?"},          // four bytes
        {"\xc2\xa9\xa9", "??"},                     // a sign, then a stray byte
        {"cut \xe6\x97", "cut ?"},                  // a sequence cut short
        {"\xc3(", "?("},                            // a lead byte without its trail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        IccSink measure;
        writeDescTag(measure, c.text);
        const size_t n = c.written.size();
        ASSERT_EQ(measure.position(), n + 91);
        std::vector<uint8_t> bytes(measure.position());
        IccSink sink(bytes.data(), bytes.size());
        writeDescTag(sink, c.text);
        // Byte 11 is the low byte of the big-endian count, enough for texts this short.
        EXPECT_EQ(bytes[11], n + 1) << "ASCII count";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[12])), c.written);
        const size_t script = 12 + n + 1 + 8;
        EXPECT_EQ(bytes[script + 2], n + 1) << "ScriptCode count";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[script + 3])), c.written);
    }
}

TEST(IccElements, MlucTakesLatin1Bytes) {
    const char text[] = "Caf\xE9";
    IccSink measure;
    writeMlucTag(measure, text);
    // 28 bytes precede the text, then four characters take two bytes each.
    ASSERT_EQ(measure.position(), 28u + 8u);
    std::vector<uint8_t> bytes(measure.position());
    IccSink sink(bytes.data(), bytes.size());
    writeMlucTag(sink, text);
    const std::vector<uint8_t> utf16be(bytes.begin() + 28, bytes.end());
    EXPECT_EQ(utf16be, (std::vector<uint8_t>{0, 'C', 0, 'a', 0, 'f', 0x00, 0xE9}));
}

} // namespace
