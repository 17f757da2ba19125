/*
 * Checks how applyLabCorrection rewrites one L*, a*, b* triple in place from a table of hue nodes
 * and hue regions. The tests start from a zeroed table, fill the part they exercise and set the
 * matching count, then pass in colours made from a chosen hue and chroma. The result is turned
 * back into hue and chroma, because the table is written in those terms while the colour is stored
 * as a* and b*.
 */
#include "models/LabCorrectionTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

namespace C = LabCorrection;

// atan2 gives -180 to 180 degrees, so a negative angle gets a full turn added to match the table's
// 0 to 360 scale: a* = 0 with b* = -10 gives -90, returned as 270.
float hueOf(const float lab[3]) {
    float h = std::atan2(lab[2], lab[1]) * 180.0f / static_cast<float>(M_PI);
    return h < 0 ? h + 360.0f : h;
}

float chromaOf(const float lab[3]) {
    return std::hypot(lab[1], lab[2]);
}

LabCorrectionTable emptyTable() {
    LabCorrectionTable table;
    std::memset(&table, 0, sizeof table);
    return table;
}

// Leaves hueNodeCount alone, so the caller must set it high enough to cover k.
void setHueNode(LabCorrectionTable& table, int k, float source, float target, float factor,
                float shift, float exponent, float referenceChroma) {
    float* e = table.entries[k];
    e[C::SourceHue] = source;
    e[C::TargetHue] = target;
    e[C::ChromaFactor] = factor;
    e[C::LightnessShift] = shift;
    e[C::ChromaExponent] = exponent;
    e[C::ReferenceChroma] = referenceChroma;
}

// Three hue nodes at 30, 150 and 270 degrees, each rotated and scaled differently.
LabCorrectionTable threeNodes() {
    LabCorrectionTable table = emptyTable();
    table.hueNodeCount = 3;
    setHueNode(table, 0, 30.0f, 40.0f, 1.2f, 2.0f, 1.0f, 50.0f);
    setHueNode(table, 1, 150.0f, 140.0f, 0.8f, -1.0f, 1.0f, 40.0f);
    setHueNode(table, 2, 270.0f, 275.0f, 1.0f, 0.0f, 1.0f, 60.0f);
    return table;
}

TEST(ApplyLabCorrection, HueOnASourceNodeTakesItsTargetHue) {
    const LabCorrectionTable table = threeNodes();
    struct Case {
        float hue, expectedHue, factor, shift, referenceChroma;
    };
    const Case cases[] = {
        {30.0f, 40.0f, 1.2f, 2.0f, 50.0f},
        {150.0f, 140.0f, 0.8f, -1.0f, 40.0f},
        {270.0f, 275.0f, 1.0f, 0.0f, 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        const float chroma = 30.0f;
        const float angle = c.hue * static_cast<float>(M_PI) / 180.0f;
        float lab[3] = {50.0f, chroma * std::cos(angle), chroma * std::sin(angle)};
        applyLabCorrection(table, lab);
        EXPECT_NEAR(hueOf(lab), c.expectedHue, 1e-3);
        EXPECT_NEAR(chromaOf(lab), chroma * c.factor, 1e-3);
        // The lightness shift scales with chroma over the reference chroma: 50 + 30 * 2 / 50 =
        // 51.2 at the first node and 50 - 30 / 40 = 49.25 at the second. The exponents of 1 keep
        // that ratio linear.
        EXPECT_NEAR(lab[0], 50.0f + chroma * c.shift / c.referenceChroma, 1e-4);
    }
    // Between two nodes the rotation is interpolated; across 360 degrees too.
    for (float hue : {90.0f, 330.0f, 5.0f}) {
        // Hues 330 and 5 both lie between the nodes at 270 and 30, a span of 120 degrees that
        // passes through 0.
        SCOPED_TRACE(hue);
        const float angle = hue * static_cast<float>(M_PI) / 180.0f;
        float lab[3] = {50.0f, 20.0f * std::cos(angle), 20.0f * std::sin(angle)};
        applyLabCorrection(table, lab);
        EXPECT_TRUE(std::isfinite(lab[1]) && std::isfinite(lab[2]));
    }
    const float mid = 90.0f * static_cast<float>(M_PI) / 180.0f;
    float lab[3] = {50.0f, 20.0f * std::cos(mid), 20.0f * std::sin(mid)};
    applyLabCorrection(table, lab);
    EXPECT_NEAR(hueOf(lab), 90.0f, 1e-3); // half of +10 and half of -10
}

TEST(ApplyLabCorrection, RegionWindowsWrapAroundZero) {
    LabCorrectionTable table = emptyTable();
    table.regionCount = 1;
    float* region = table.entries[LabCorrectionTable::kFirstRegion];
    // A minimum above the maximum marks a window through 0: 355 and 5 are inside, 340 and 20
    // outside.
    region[C::HueMin] = 350.0f;
    region[C::HueMax] = 10.0f;
    region[C::ChromaMin] = 0.0f;
    region[C::ChromaMax] = 100.0f;
    region[C::ChromaPivot] = 20.0f;
    region[C::TargetChroma] = 25.0f;
    region[C::LightnessMin] = 0.0f;
    region[C::LightnessMax] = 100.0f;
    region[C::LightnessPivot] = 50.0f;
    region[C::TargetLightness] = 52.0f;
    region[C::HueReference] = 0.0f;
    region[C::RegionTargetHue] = 3.0f;
    struct Case {
        float hue;
        bool applies;
    };
    for (const Case& c : {Case{5.0f, true}, Case{355.0f, true}, Case{9.5f, true},
                          Case{20.0f, false}, Case{340.0f, false}}) {
        SCOPED_TRACE(c.hue);
        const float angle = c.hue * static_cast<float>(M_PI) / 180.0f;
        float lab[3] = {50.0f, 20.0f * std::cos(angle), 20.0f * std::sin(angle)};
        applyLabCorrection(table, lab);
        if (c.applies) {
            // At the pivots both take their targets; the hue turns by 3 degrees.
            EXPECT_NEAR(lab[0], 52.0f, 1e-4);
            EXPECT_NEAR(chromaOf(lab), 25.0f, 1e-3);
            // fmod keeps the sign of its first argument, so 360 is added first; a hue that crosses
            // 0 then still shows a turn of 3.
            EXPECT_NEAR(std::fmod(hueOf(lab) - c.hue + 360.0f, 360.0f), 3.0f, 1e-3);
        } else {
            EXPECT_NEAR(lab[0], 50.0f, 1e-6);
            EXPECT_NEAR(chromaOf(lab), 20.0f, 1e-4);
        }
    }
    // Chroma at a window's upper edge equal to its pivot takes the target, without 0 / 0.
    region[C::ChromaMax] = 20.0f;
    // With b* = 0 the hue is 0, inside the wrapped window. The region pointer still refers to the
    // table, so the narrower edge is in force.
    float lab[3] = {50.0f, 20.0f, 0.0f};
    applyLabCorrection(table, lab);
    EXPECT_NEAR(chromaOf(lab), 25.0f, 1e-3);
}

TEST(ApplyLabCorrection, CountsBeyondTheTableAndEmptyTables) {
    LabCorrectionTable table = threeNodes();
    table.hueNodeCount = 32000;
    table.regionCount = 32000;
    float lab[3] = {50.0f, 10.0f, 10.0f};
    applyLabCorrection(table, lab); // ASan: no read beyond the 20 entries
    for (float v : lab)
        EXPECT_TRUE(std::isfinite(v));

    const LabCorrectionTable empty = emptyTable();
    // L* and b* are cut to their limits 100 and -128 separately. a* is not scaled along with b*:
    // the factors in its expected value cancel to 20.
    float plain[3] = {120.0f, 20.0f, -150.0f};
    applyLabCorrection(empty, plain);
    EXPECT_EQ(plain[0], 100.0f);
    EXPECT_NEAR(plain[1], 20.0f * 128.0f / 150.0f * 150.0f / 128.0f, 1e-3);
    EXPECT_EQ(plain[2], -128.0f);
}

} // namespace
