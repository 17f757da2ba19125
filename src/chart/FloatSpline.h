#pragma once

#include <utility>
#include <vector>

// A small cubic spline on float arrays, computed in double precision and stored as float.
// Nothing here throws except std::bad_alloc.

// Fills y2[0 .. n-1] with the second derivatives of the cubic spline through the n points (x, y),
// x strictly increasing. Natural ends have zero curvature; otherwise the end slopes are zero.
// With fewer than two points, or x values that do not increase, y2 is all zero (straight
// pieces) and a diagnostic is written.
void naturalSplineSecondDerivatives(const float* x, const float* y, int n, bool natural, float* y2);

// The spline at t from the points and their second derivatives; outside the points the end
// interval's cubic goes on. One point gives its y, none 0.0; an interval of zero width gives the
// y at its start.
float splineValue(const float* x, const float* y, const float* y2, int n, float t);

// The natural spline through the (x, y) points, each y times yScale, at t.
float evaluateSpline(std::vector<std::pair<float, float>> points, float yScale, float t);
