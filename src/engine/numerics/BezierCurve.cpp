#include "numerics/BezierCurve.h"

#include "base/ResultCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Marks table positions that no part of the curve reached.
constexpr float kUnset = -999999.0f;

// Clamps with NaN going to the lower bound, so that a value always fits its 16-bit entry.
float clampTo(float v, float lo, float hi) {
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// Collects the samples of one curve segment into the table positions they round to, from the
// position of the segment's first point on; each position gets the mean of its samples, or the
// value of the sample that skipped over it.
class SegmentSampler {
public:
    SegmentSampler(float* table, int32_t size, int32_t first)
        : table_(table), size_(size), k_(first) {}

    void add(float x, float y) {
        while (k_ < size_ && x >= static_cast<float>(k_) + 0.5f) {
            table_[k_] = count_ > 0 ? sum_ / static_cast<float>(count_) : y;
            ++k_;
            sum_ = 0.0f;
            count_ = 0;
        }
        if (k_ >= size_)
            return;
        sum_ += y;
        ++count_;
    }

    // The position reached last, when it holds samples that no later sample closed.
    void finish() {
        if (k_ < size_ && count_ > 0)
            table_[k_] = sum_ / static_cast<float>(count_);
    }

private:
    float* table_;
    int32_t size_;
    int32_t k_;
    float sum_ = 0.0f;
    int32_t count_ = 0;
};

} // namespace

void bezierPoint(const float xs[4], const float ys[4], float t, float* x, float* y) {
    const float u = 1.0f - t;
    const float w0 = u * u * u;
    const float w1 = 3.0f * t * u * u;
    const float w2 = 3.0f * t * t * u;
    const float w3 = t * t * t;
    *x = w0 * xs[0] + w1 * xs[1] + w2 * xs[2] + w3 * xs[3];
    *y = w0 * ys[0] + w1 * ys[1] + w2 * ys[2] + w3 * ys[3];
}

BezierCurve::BezierCurve(int32_t tableSize, int16_t* result)
    : gamma(-1.0f), gammaMode(0), x(), y(), tableSize(tableSize), pointCount(5), xMin(0.0f),
      xMax(100.0f), yMin(0.0f), yMax(100.0f), inputMin(0.0f), inputMax(100.0f), outputMin(0.0f),
      outputMax(static_cast<float>(tableSize) - 1.0f), table(nullptr), workTable(nullptr) {
    const int16_t code = init();
    if (result)
        *result = code;
}

BezierCurve::BezierCurve(int32_t gammaMode, float gamma, int32_t tableSize, float outputMaximum,
                         int16_t* result)
    : gamma(gamma), gammaMode(gammaMode), x(), y(), tableSize(tableSize), pointCount(5), xMin(0.0f),
      xMax(100.0f), yMin(0.0f), yMax(100.0f), inputMin(0.0f), inputMax(100.0f), outputMin(0.0f),
      outputMax(outputMaximum), table(nullptr), workTable(nullptr) {
    const int16_t code = init();
    if (result)
        *result = code;
}

BezierCurve::~BezierCurve() {
    freeTables();
}

int16_t BezierCurve::init() {
    xMin = 0.0f;
    xMax = 100.0f;
    yMin = 0.0f;
    yMax = 100.0f;
    inputMin = 0.0f;
    inputMax = 100.0f;
    outputMin = 0.0f;
    pointCount = 5;
    for (int i = 0; i < 5; ++i)
        x[i] = y[i] = 25.0f * static_cast<float>(i);

    freeTables();
    if (tableSize < 2)
        return EngineResult::IndexOutOfRange;
    const size_t size = static_cast<size_t>(tableSize);
    table = static_cast<uint16_t*>(std::calloc(size, sizeof(uint16_t)));
    workTable = static_cast<float*>(std::calloc(size, sizeof(float)));
    if (!table || !workTable) {
        freeTables();
        return EngineResult::OutOfMemory;
    }
    build();
    return EngineResult::Success;
}

void BezierCurve::freeTables() {
    std::free(table);
    std::free(workTable);
    table = nullptr;
    workTable = nullptr;
}

float BezierCurve::samplingStep(int32_t tableSize) {
    if (tableSize <= 256)
        return 0.001f;
    if (tableSize <= 4096)
        return 0.0001f;
    return 0.00001f;
}

void BezierCurve::build() {
    if (!table || !workTable || tableSize < 2)
        return;
    if (gammaMode == 1)
        buildGamma();
    else
        buildBezier();
    storeTable();
}

void BezierCurve::buildGamma() {
    const float last = static_cast<float>(tableSize - 1);
    for (int32_t i = 0; i < tableSize; ++i)
        workTable[i] = static_cast<float>(i) / last * outputMax;
}

void BezierCurve::buildBezier() {
    const int n = std::clamp(pointCount, 1, kMaxPoints);
    const float positionScale = static_cast<float>(tableSize - 1) / (xMax - xMin);
    const float inputScale = (inputMax - inputMin) / 100.0f;
    const float outputScale = (outputMax - outputMin) / (yMax - yMin);
    float p[kMaxPoints];
    float v[kMaxPoints];
    for (int i = 0; i < n; ++i) {
        p[i] = x[i] * positionScale;
        const float input = inputMin + y[i] * inputScale;
        v[i] = (input + yMin) * outputScale + outputMin;
    }

    std::fill(workTable, workTable + tableSize, kUnset);
    for (int32_t k = 0; k < tableSize && static_cast<float>(k) <= p[0]; ++k)
        workTable[k] = v[0];

    const float step = samplingStep(tableSize);
    const int32_t samples = static_cast<int32_t>(std::ceil(1.01f / step));
    for (int i = 0; i + 1 < n; ++i) {
        // Each segment runs a little past its end point (t up to 1.01) so that the position of
        // that point is reached; the next segment starts again from there.
        const float first = std::floor(p[i] + 0.5f);
        if (!(first < static_cast<float>(tableSize)))
            continue;
        SegmentSampler sampler(workTable, tableSize,
                               first > 0.0f ? static_cast<int32_t>(first) : 0);
        const int before = std::max(i - 1, 0);
        const int after = std::min(i + 2, n - 1);
        const float span = p[i + 1] - p[i];
        const float c1 = p[i] + 0.25f * span;
        const float c2 = p[i] + 0.75f * span;
        const float d1 = p[i + 1] - p[before];
        const float d2 = p[after] - p[i];
        const float y1 = d1 != 0.0f ? v[i] + (v[i + 1] - v[before]) * (c1 - p[i]) / d1 : v[i];
        const float y2 =
            d2 != 0.0f ? v[i + 1] - (v[after] - v[i]) * (p[i + 1] - c2) / d2 : v[i + 1];
        const float xs[4] = {p[i], c1, c2, p[i + 1]};
        const float ys[4] = {v[i], y1, y2, v[i + 1]};
        for (int32_t j = 0; j < samples; ++j) {
            const float t = static_cast<float>(j) * step;
            if (!(t < 1.01f))
                break;
            float cx, cy;
            bezierPoint(xs, ys, t, &cx, &cy);
            sampler.add(cx, cy);
        }
        sampler.finish();
    }

    for (int32_t k = 0; k < tableSize; ++k)
        if (static_cast<float>(k) >= p[n - 1])
            workTable[k] = v[n - 1];
}

void BezierCurve::storeTable() {
    for (int32_t i = 0; i < tableSize; ++i) {
        float v = clampTo(workTable[i], outputMin, outputMax);
        // A negative gamma would send the black end to infinity: the raised value stays in range.
        if (gammaMode == 1 && outputMax > 0.0f)
            v = clampTo(std::pow(v / outputMax, gamma) * outputMax, outputMin, outputMax);
        table[i] = static_cast<uint16_t>(clampTo(v, 0.0f, 65535.0f) + 0.5f);
    }
}
