/*
 * Pins down how a Target holds a chart's patches, its scale and its list of factors, mostly at the
 * edges: nothing loaded, indexes out of range, a count that shrinks and grows. Tests that need
 * patches build a Grid, which writes a CGATS text, loads it and then sets the columns and rows.
 * The factor and scale tests use a bare Target, since they need no patches.
 */
#include "Target.h"
#include "Patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A chart of columns x rows patches, loaded through a definition so that the Target holds them;
// the patches are deleted at the end because the Target never does.
struct Grid {
    Grid(int columns, int rows) {
        QString text = QStringLiteral("CGATS.17\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\n"
                                      "SAMPLE_ID CONTROL\nEND_DATA_FORMAT\nNUMBER_OF_SETS %1\n"
                                      "BEGIN_DATA\n")
                           .arg(columns * rows);
        for (int i = 0; i < columns * rows; ++i) {
            // Names count from 0, so a name tells the patch's index: a 2 x 3 grid holds P0 to P5.
            text += QStringLiteral("P%1 \"I\"\n").arg(i);
        }
        text += QStringLiteral("END_DATA\n");
        status = target.loadDefFromISO12642(text);
        target.setColumns(columns);
        target.setRows(rows);
        // Relies on patchAt returning null past the last patch, so owned.size() shows how many
        // patches were really loaded.
        for (int i = 0; target.patchAt(i); ++i) {
            owned.emplace_back(target.patchAt(i));
        }
    }

    // Members are destroyed in reverse order: owned deletes the patches while target still points
    // at them, so nothing may use those pointers after that.
    Target target;
    // Left for the tests to check, because ASSERT_ macros cannot be used in a constructor.
    TargetIF::statusE status;
    std::vector<std::unique_ptr<PatchIF>> owned;
};

TEST(TargetTest, FreshTargetIsEmpty) {
    const Target target;
    EXPECT_EQ(target.columns(), 0);
    EXPECT_EQ(target.rows(), 0);
    EXPECT_EQ(target.expectedPatchCount(), 0);
    EXPECT_EQ(target.controlPatchCount(), 0);
    EXPECT_EQ(target.patch(0, 0), nullptr);
    EXPECT_EQ(target.patchAt(0), nullptr);
    EXPECT_EQ(target.patchAt(-1), nullptr);
    EXPECT_TRUE(target.definitionErrorText().isEmpty());
    EXPECT_TRUE(target.spectralPrefix().isEmpty());
    EXPECT_EQ(target.noDeviceColours(), 1);
    EXPECT_EQ(target.factorCount(), 0u);
    EXPECT_FALSE(target.factorsValid(0));
    EXPECT_EQ(target.factor(0), 0.0);
    EXPECT_EQ(target.scale(), 1.0);
}

TEST(TargetTest, PatchIndexRunsRowByRow) {
    Grid grid(2, 3);
    ASSERT_EQ(grid.status, TargetIF::Ok);
    ASSERT_EQ(grid.owned.size(), 6u);
    const Target& target = grid.target;
    struct Case {
        unsigned x, y;
        int index; // -1: no patch
    };
    // With 2 columns the index is y * 2 + x, so {1, 2} gives 5 and {2, 2} gives 6, one past the
    // end. The huge values would turn negative or wrap as an int and must still give null.
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {0, 1, 2},
        {1, 2, 5},
        // An x past the columns reaches into the next row.
        {2, 0, 2},
        {0, 3, -1},
        {2, 2, -1},
        {0xFFFFFFFFu, 0, -1},
        {0, 0xFFFFFFFFu, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(target.patch(c.x, c.y), c.index < 0 ? nullptr : target.patchAt(c.index));
    }
    EXPECT_EQ(target.patchAt(6), nullptr);
    // The loop compares patch with patchAt, which could both be wrong in the same way; the names
    // tie the indexes to the loaded text.
    EXPECT_EQ(target.patchAt(0)->name(), QStringLiteral("P0"));
    EXPECT_EQ(target.patch(1, 2)->name(), QStringLiteral("P5"));
}

TEST(TargetTest, CopySharesThePatchObjects) {
    Grid grid(2, 3);
    grid.target.setFactorCount(2);
    grid.target.setFactor(1, 4.0);
    grid.target.setScale(0.5);
    const Target copy(grid.target);
    EXPECT_EQ(copy.columns(), 2);
    EXPECT_EQ(copy.rows(), 3);
    EXPECT_EQ(copy.factor(1), 4.0);
    EXPECT_EQ(copy.scale(), 0.5);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(copy.patchAt(i), grid.target.patchAt(i));
    }
    // The copy is const, yet its patches can be changed through it, and the change shows in the
    // original.
    copy.patchAt(4)->setLab(50.0, 1.0, 2.0);
    EXPECT_FLOAT_EQ(grid.target.patchAt(4)->lab(0), 50.0f);

    // The factors are the copy's own.
    grid.target.setFactor(1, 7.0);
    EXPECT_EQ(copy.factor(1), 4.0);
}

TEST(TargetTest, FactorCountKeepsValuesAcrossShrinkingAndGrowing) {
    Target target;
    target.setFactor(0, 1.0);
    target.clearFactors();
    EXPECT_EQ(target.factor(0), 0.0);

    target.setFactorCount(4);
    for (unsigned i = 0; i < 4; ++i) {
        target.setFactor(i, i + 1.0);
    }
    // With a count of 4 the last index is 3, so this store must have no effect.
    target.setFactor(4, 9.0);
    EXPECT_EQ(target.factor(4), 0.0);

    target.setFactorCount(2);
    EXPECT_EQ(target.factorCount(), 2u);
    EXPECT_EQ(target.factor(0), 1.0);
    EXPECT_EQ(target.factor(1), 2.0);
    EXPECT_EQ(target.factor(2), 0.0);
    // Index 3 is past the count of 2 but its old value is still kept; if this store got through,
    // factor(3) would read 8.0 below.
    target.setFactor(3, 8.0);

    target.setFactorCount(4);
    EXPECT_EQ(target.factor(2), 3.0);
    EXPECT_EQ(target.factor(3), 4.0);

    target.setFactorCount(6);
    EXPECT_EQ(target.factor(3), 4.0);
    EXPECT_EQ(target.factor(5), 0.0);

    // Clearing zeroes the values but leaves the count alone.
    target.clearFactors();
    EXPECT_EQ(target.factor(0), 0.0);
    EXPECT_EQ(target.factorCount(), 6u);
}

TEST(TargetTest, FactorsValidOnlyForPositiveLeadingFactors) {
    struct Case {
        const char* what;
        std::vector<double> factors; // empty: the count stays 0 and no storage exists
        unsigned count;              // setFactorCount after storing, when not the size
        unsigned n;
        bool valid;
    };
    // NaN fails every ordered comparison, so the check has to ask for "greater than 0"; rejecting
    // "0 or less" would let it pass. For n 0 the answer depends on whether storage exists, even if
    // it holds only zeros.
    const Case cases[] = {
        {"no storage, n 0", {}, 0, 0, false},
        {"no storage, n 1", {}, 0, 1, false},
        {"n 0 with storage", {0.0, 0.0}, 2, 0, true},
        {"all positive", {1.0, 0.5, 2.0}, 3, 3, true},
        {"first two of three", {1.0, 0.5, 0.0}, 3, 2, true},
        {"a zero", {1.0, 0.0, 2.0}, 3, 3, false},
        {"a negative", {1.0, -0.5, 2.0}, 3, 2, false},
        {"not a number", {1.0, std::nan(""), 2.0}, 3, 2, false},
        {"n past the count", {1.0, 1.0, 1.0}, 3, 4, false},
        {"n past a shrunken count", {1.0, 1.0, 1.0}, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target target;
        if (!c.factors.empty()) {
            target.setFactorCount(static_cast<unsigned>(c.factors.size()));
            for (unsigned i = 0; i < c.factors.size(); ++i) {
                target.setFactor(i, c.factors[i]);
            }
            // Values must be stored under the full size first. Only the last case then lowers the
            // count, from 3 to 1, leaving a positive second factor that must no longer be
            // accepted.
            target.setFactorCount(c.count);
        }
        EXPECT_EQ(target.factorsValid(c.n), c.valid);
    }
}

TEST(TargetTest, ScaleAndBeginData) {
    Target target;
    target.setScale(2.5);
    EXPECT_EQ(target.scale(), 2.5);
    target.resetScale();
    EXPECT_EQ(target.scale(), 1.0);

    EXPECT_TRUE(target.hasBeginData(QStringLiteral("x\nBEGIN_DATA\n")));
    // A plain, case-sensitive substring search, so the longer keyword matches too.
    EXPECT_TRUE(target.hasBeginData(QStringLiteral("BEGIN_DATA_FORMAT")));
    EXPECT_FALSE(target.hasBeginData(QStringLiteral("begin_data")));
    EXPECT_FALSE(target.hasBeginData(QString()));
}

} // namespace
