/*
 * Checks that a TransferFunction keeps its own copies of up to three 16-bit channel tables and
 * counts its channels from red onward. One test runs a table of constructor arguments, the other
 * follows copies through assignment, clear and swap.
 */
#include "TransferFunction.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(TransferFunctionTest, ChannelCountFollowsTheTablesGiven) {
    std::vector<uint16_t> red(256), green(256), blue(256);
    // The starts keep the tables apart: at index 255 they hold 255, 1255 and 2255, so a channel
    // given back in the wrong place shows.
    std::iota(red.begin(), red.end(), 0);
    std::iota(green.begin(), green.end(), 1000);
    std::iota(blue.begin(), blue.end(), 2000);
    struct Case {
        const char* name;
        int entries;
        const uint16_t *red, *green, *blue;
        int channels;
    };
    // Counting stops at the first missing table: red and blue without green give 1 channel.
    // Without red, or with no positive entry count, nothing is kept.
    const Case cases[] = {
        {"red only", 256, red.data(), nullptr, nullptr, 1},
        {"red and green", 256, red.data(), green.data(), nullptr, 2},
        {"red and blue", 256, red.data(), nullptr, blue.data(), 1},
        {"all three", 256, red.data(), green.data(), blue.data(), 3},
        {"no entries", 0, red.data(), green.data(), blue.data(), 0},
        {"negative entries", -5, red.data(), green.data(), blue.data(), 0},
        {"no red", 256, nullptr, green.data(), blue.data(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransferFunction function(c.entries, c.red, c.green, c.blue);
        EXPECT_EQ(function.channelCount(), c.channels);
        EXPECT_EQ(function.entryCount(), c.channels ? c.entries : 0);
        const uint16_t* given[3] = {c.red, c.green, c.blue};
        for (int i = 0; i < c.channels; ++i) {
            ASSERT_NE(function.channelTable(i), nullptr);
            EXPECT_NE(function.channelTable(i), given[i]); // a copy, not the caller's table
            EXPECT_EQ(function.channelTable(i)[255], given[i][255]);
        }
        // One past the last channel gives null; for an empty function that is index 0.
        EXPECT_EQ(function.channelTable(c.channels), nullptr);
        EXPECT_EQ(function.channelTable(-1), nullptr);
    }
}

TEST(TransferFunctionTest, CopiesAreIndependentAndClearEmpties) {
    std::vector<uint16_t> red(16, 7), green(16, 8);
    TransferFunction source(16, red.data(), green.data());
    TransferFunction copy(source);
    TransferFunction assigned;
    assigned = source;
    // Cleared only after both copies exist, so tables shared with the source would show as lost
    // values below.
    source.clear();
    EXPECT_EQ(source.channelCount(), 0);
    EXPECT_EQ(source.entryCount(), 0);
    EXPECT_EQ(source.channelTable(0), nullptr);
    for (const TransferFunction* kept : {&copy, &assigned}) {
        ASSERT_EQ(kept->channelCount(), 2);
        EXPECT_EQ(kept->channelTable(1)[15], 8);
    }
    TransferFunction empty;
    empty.swap(copy);
    EXPECT_EQ(copy.channelCount(), 0);
    EXPECT_EQ(empty.channelCount(), 2);
    EXPECT_EQ(empty.channelTable(0)[0], 7);
}
