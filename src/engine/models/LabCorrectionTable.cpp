/*
 * Corrects one L*a*b* colour by working on its lightness, chroma and hue. applyLabCorrection turns
 * lab into a HueState, lets applyHueNodes and then applyRegion change it in place, and converts it
 * back, so a region tests the colour as the nodes and earlier regions left it. The hue is not
 * brought back into 0 to 360 between the steps; the window test and the final cosine and sine
 * allow for that.
 */
#include "models/LabCorrectionTable.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesPerRadian = 57.29582595825195f;
constexpr double kRadiansPerDegree = 0.017453279346227646;

// Finds the angle in the first quadrant and mirrors it by the signs of a and b: a = b = -1 gives
// 45, then 135, then -135 and finally 225. A neutral colour gets hue 0.
float hueDegrees(float a, float b) {
    if (a == 0.0f)
        return b == 0.0f ? 0.0f : (b > 0.0f ? 90.0f : 270.0f);
    float h = std::atan(std::fabs(b / a)) * kDegreesPerRadian;
    if (a < 0.0f)
        h = 180.0f - h;
    if (b < 0.0f)
        h = -h;
    if (h < 0.0f)
        h += 360.0f;
    else if (h >= 360.0f)
        h -= 360.0f;
    return h;
}

// The tent rule of a region: values at the pivot move to the target, values at the window's
// edges stay, and values between move in proportion.
float tent(float value, float minimum, float pivot, float maximum, float target) {
    // A pivot equal to the minimum ends up here, because applyRegion passes only values inside the
    // window, so the division below has a positive divisor. With minimum 20, pivot 40, maximum 80
    // and target 50, the value 60 has weight 0.5 and becomes 65.
    if (value >= pivot) {
        // value == maximum == pivot: the pivot itself, which takes the target.
        const float weight = maximum == pivot ? 1.0f : (maximum - value) / (maximum - pivot);
        return value + weight * (target - pivot);
    }
    return value + (value - minimum) / (pivot - minimum) * (target - pivot);
}

bool inHueWindow(float h, float minimum, float maximum) {
    // A window of 350 to 10 becomes 350 to 370, and hue 5 then matches it at shift -360.
    if (maximum < minimum)
        maximum += 360.0f;
    for (float shift : {0.0f, -360.0f, 360.0f})
        if (h >= minimum + shift && h <= maximum + shift)
            return true;
    return false;
}

struct HueState {
    float L;
    float chroma;
    float hue;
};

void applyHueNodes(const LabCorrectionTable& table, int nodes, HueState& colour) {
    namespace C = LabCorrection;
    constexpr int kSize = LabCorrectionTable::kEntries + 2;
    float S[kSize], T[kSize], F[kSize], N[kSize], R[kSize];
    auto take = [&](int slot, int node, float hueShift) {
        const float* e = table.entries[node];
        S[slot] = e[C::SourceHue] + hueShift;
        T[slot] = e[C::TargetHue] + hueShift;
        F[slot] = e[C::ChromaFactor];
        N[slot] = e[C::LightnessShift];
        R[slot] = e[C::ReferenceChroma];
    };
    for (int k = 0; k < nodes; ++k)
        take(k + 1, k, 0.0f);
    // The last node is repeated one turn below and the first one turn above, so hues outside the
    // outermost nodes also fall between two slots.
    take(0, nodes - 1, -360.0f);
    take(nodes + 1, 0, 360.0f);

    const float h = colour.hue;
    int i = 0;
    // The half-open test makes the span of the interval found greater than 0. It relies on source
    // hues in ascending order; a hue that fits no interval leaves the colour unchanged.
    while (i <= nodes && !(S[i] <= h && h < S[i + 1]))
        ++i;
    if (i > nodes)
        return;
    const float span = S[i + 1] - S[i];
    // Both node rotations are weighted by where the hue lies between the two source nodes, so
    // that a hue on a source node takes exactly that node's target hue.
    const float lowerWeight = (span - (h - S[i])) / span;
    const float upperWeight = (h - S[i]) / span;
    const float h1 = static_cast<float>(h + (T[i] - S[i]) * lowerWeight);
    const float rotated = static_cast<float>(h1 + (T[i + 1] - S[i + 1]) * upperWeight);

    const float targetSpan = T[i + 1] - T[i];
    auto interpolate = [&](const float* value) {
        if (targetSpan == 0.0f)
            return value[i];
        return value[i] + (value[i + 1] - value[i]) * (rotated - T[i]) / targetSpan;
    };
    const float factor = interpolate(F);
    const float shift = interpolate(N);
    const float referenceChroma = interpolate(R);

    // The shift counts in full at the reference chroma and in proportion below it, so neutrals
    // keep their lightness. It has to use the chroma from before the factor is applied.
    if (referenceChroma != 0.0f)
        colour.L += colour.chroma * shift / referenceChroma;
    // The exponent is that of the segment's upper node: slot i + 1 holds node i, or node 0 after
    // the last one.
    const float exponent = table.entries[i < nodes ? i : 0][C::ChromaExponent];
    if (exponent == 1.0f) {
        colour.chroma *= factor;
    } else {
        // With chroma 40, reference 80, factor 1.2 and exponent 2, the gain of 8 is weighted by
        // 0.25 and the chroma becomes 42.
        const float ratio =
            referenceChroma > 0.0f ? std::min(colour.chroma / referenceChroma, 1.0f) : 1.0f;
        colour.chroma += (factor * colour.chroma - colour.chroma) * std::pow(ratio, exponent);
    }
    colour.hue = rotated;
}

void applyRegion(const float* e, HueState& colour) {
    namespace C = LabCorrection;
    if (!inHueWindow(colour.hue, e[C::HueMin], e[C::HueMax]))
        return;
    if (colour.chroma < e[C::ChromaMin] || colour.chroma > e[C::ChromaMax])
        return;
    if (colour.L < e[C::LightnessMin] || colour.L > e[C::LightnessMax])
        return;
    colour.hue += e[C::RegionTargetHue] - e[C::HueReference];
    colour.chroma = tent(colour.chroma, e[C::ChromaMin], e[C::ChromaPivot], e[C::ChromaMax],
                         e[C::TargetChroma]);
    colour.L = tent(colour.L, e[C::LightnessMin], e[C::LightnessPivot], e[C::LightnessMax],
                    e[C::TargetLightness]);
}

} // namespace

void applyLabCorrection(const LabCorrectionTable& table, float lab[3]) {
    HueState colour{std::clamp(lab[0], 0.0f, 100.0f), std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]),
                    hueDegrees(lab[1], lab[2])};
    const int nodes = std::clamp<int>(table.hueNodeCount, 0, LabCorrectionTable::kEntries);
    if (nodes > 0)
        applyHueNodes(table, nodes, colour);
    const int regions = std::clamp<int>(table.regionCount, 0, LabCorrectionTable::kMaxRegions);
    for (int r = 0; r < regions; ++r)
        applyRegion(table.entries[LabCorrectionTable::kFirstRegion + r], colour);

    // 181 is about 128 times the square root of 2, the corner of the a and b range; a and b still
    // need their own clamps, since chroma 181 at hue 0 gives a = 181.
    const float chroma = std::clamp(colour.chroma, 0.0f, 181.0f);
    const double angle = colour.hue * kRadiansPerDegree;
    lab[0] = std::clamp(colour.L, 0.0f, 100.0f);
    lab[1] = std::clamp(static_cast<float>(chroma * std::cos(angle)), -128.0f, 128.0f);
    lab[2] = std::clamp(static_cast<float>(chroma * std::sin(angle)), -128.0f, 128.0f);
}
