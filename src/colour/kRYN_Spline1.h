#pragma once

#include <QMap>
#include <QVector>

// A one-dimensional interpolating cubic spline through (x, y) points, kept sorted by x. The
// second derivatives are computed on first use and dropped whenever a point changes. Copies are
// cheap (implicitly shared). Nothing here fails or throws: points that are not finite are not
// stored, and with too few points the spline answers with the documented fall-backs.
class kRYN_Spline1 {
public:
    kRYN_Spline1() = default;
    explicit kRYN_Spline1(const QMap<double, double>& points);
    virtual ~kRYN_Spline1() = default;

    bool isEmpty() const { return points_.isEmpty(); }
    int count() const { return points_.size(); }

    void clear();
    // Inserts the point or replaces the y of an existing x; ignored when x or y is not finite.
    void setPoint(double x, double y);
    // setPoint for each given point; points at other x stay.
    void setPoints(const QMap<double, double>& points);

    // Natural ends give zero curvature at both ends; otherwise the end slopes are zero. Needs at
    // least two points, else the spline stays not computed.
    void calculate(bool natural);

    // The i-th point in increasing x (computing with natural ends first); 0.0 out of range.
    double x(int i);
    double y(int i);

    // A spline through (y, x) for every point; of several points sharing one y, the one with the
    // largest x wins.
    kRYN_Spline1 inverted() const;

    // The spline at x times scale; beyond the end points the end interval's cubic extrapolates.
    // No points: x itself (identity, unscaled). One point: its y times scale.
    double value(double x, double scale = 1.0);

private:
    void invalidate();

    QMap<double, double> points_;
    QVector<double> xs_;
    QVector<double> ys_;
    QVector<double> secondDerivatives_;
    bool computed_ = false;
};
