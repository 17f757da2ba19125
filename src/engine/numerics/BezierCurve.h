#pragma once

#include <cstdint>

// The point (x(t), y(t)) of the cubic Bezier curve with control values xs[0..3], ys[0..3].
void bezierPoint(const float xs[4], const float ys[4], float t, float* x, float* y);

// The engine's tone curve sampled into a table of 16-bit entries: either a smooth curve through
// up to 101 control points (cubic Bezier segments whose tangents come from the neighbouring
// points) or, in gamma mode, a pure power curve. Callers set the points and ranges through the
// fields and call build() again. The object owns its two tables and frees them on destruction;
// it is not copyable. Nothing throws.
class BezierCurve {
public:
    static constexpr int kMaxPoints = 101;

    // Bezier mode with output maximum tableSize - 1. `result` (may be null) receives 0,
    // EngineResult::OutOfMemory, or EngineResult::IndexOutOfRange for a tableSize below 2 (then
    // there is no table).
    BezierCurve(int32_t tableSize, int16_t* result);
    // gammaMode 0 Bezier, 1 gamma; `gamma` is used in gamma mode. `result` as above.
    BezierCurve(int32_t gammaMode, float gamma, int32_t tableSize, float outputMaximum,
                int16_t* result);
    ~BezierCurve();
    BezierCurve(const BezierCurve&) = delete;
    BezierCurve& operator=(const BezierCurve&) = delete;

    // Default ranges and five identity points, allocates the tables and builds them; the result
    // codes of the constructors.
    int16_t init();
    // Fills the tables from the present points and settings. Points out of order or out of
    // range, coincident points and more than kMaxPoints points give a table within the output
    // range without touching memory outside it; without tables it does nothing.
    void build();
    void freeTables();

    // Sampling step of the curve parameter t for a table of `tableSize` entries.
    static float samplingStep(int32_t tableSize);

    float gamma;       // -1.0 in Bezier mode
    int32_t gammaMode; // 0 Bezier, 1 gamma
    float x[kMaxPoints];
    float y[kMaxPoints];
    int32_t tableSize;
    int32_t pointCount; // points used: 1..kMaxPoints (values outside are taken as the limit)
    float xMin, xMax;
    float yMin, yMax;
    float inputMin, inputMax;
    float outputMin, outputMax;
    uint16_t* table;  // tableSize entries
    float* workTable; // tableSize entries

private:
    void buildBezier();
    void buildGamma();
    void storeTable();
};
