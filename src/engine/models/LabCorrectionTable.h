#pragma once

#include <cstdint>

// Hue-segment and region corrections of L*a*b* colours, filled by the look-up-table builder
// from the chart's primaries. Entries 0 to hueNodeCount - 1 are hue nodes, entries 6 to
// 6 + regionCount - 1 regions (see applyLabCorrection for the floats each uses).
struct LabCorrectionTable {
    static constexpr int kEntries = 20;
    static constexpr int kFloatsPerEntry = 14;
    static constexpr int kFirstRegion = 6;
    static constexpr int kMaxRegions = kEntries - kFirstRegion;

    float entries[kEntries][kFloatsPerEntry];
    int16_t hueNodeCount;
    int16_t regionCount;
};

// Hue node floats: 2 source hue (degrees), 3 lightness shift, 4 chroma factor, 5 target hue,
// 12 chroma exponent, 13 reference chroma. Region floats: 0 lightness pivot, 1 chroma pivot,
// 2 hue reference, 3 target lightness, 4 target chroma, 5 target hue, 6-8 lightness, chroma and
// hue minimum, 9-11 their maximum.
namespace LabCorrection {
constexpr int SourceHue = 2;
constexpr int LightnessShift = 3;
constexpr int ChromaFactor = 4;
constexpr int TargetHue = 5;
constexpr int ChromaExponent = 12;
constexpr int ReferenceChroma = 13;

constexpr int LightnessPivot = 0;
constexpr int ChromaPivot = 1;
constexpr int HueReference = 2;
constexpr int TargetLightness = 3;
constexpr int TargetChroma = 4;
constexpr int RegionTargetHue = 5;
constexpr int LightnessMin = 6;
constexpr int ChromaMin = 7;
constexpr int HueMin = 8;
constexpr int LightnessMax = 9;
constexpr int ChromaMax = 10;
constexpr int HueMax = 11;
} // namespace LabCorrection

// Reshapes the L*a*b* colour `lab` in place: first by the hue nodes (a hue rotation with a
// lightness shift and a chroma factor interpolated between the nodes), then by each region in
// table order. Counts beyond the table are bounded to it; a table with both counts 0 changes
// nothing but the clamps (L 0-100, a and b -128 to 128).
void applyLabCorrection(const LabCorrectionTable& table, float lab[3]);
