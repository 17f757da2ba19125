#pragma once

#include <QMap>
#include <QVector>
#include <QtGlobal>

// A look-up table sampled from a smooth piecewise cubic Bezier curve through control points given
// on a 0 to 100 scale in x and y. The table has `tableSize` entries on 0 .. output maximum and is
// built on demand. Nothing here fails or throws: with fewer than two control points, or a table
// size outside 1 .. maxTableSize, there is no table and value() answers 0.0.
class kRYN_BezierLut {
public:
    // Larger tables would exhaust memory long before they gain precision.
    static constexpr int maxTableSize = 1 << 24;

    kRYN_BezierLut() = default;
    virtual ~kRYN_BezierLut() = default;

    bool isEmpty() const { return points_.isEmpty(); }
    // Inserts the control point or replaces the y of an existing x; ignored when not finite.
    void addPoint(double x, double y);
    // Each setter invalidates the table only when it changes something.
    void setTableSize(int n);
    void setOutputMax(int max);
    void clear();

    void build();
    bool isBuilt() const { return tableReady_; }

    // The table at x (clamped to 0..1), interpolated linearly between the unrounded entries and
    // divided by the output maximum; 0.0 when no table can be built.
    double value(double x);
    // The tableSize() rounded and clamped entries, building first; null when no table can be
    // built. The pointer stays valid until the next change of this object.
    const qint32* table();
    int tableSize() const { return tableSize_; }

private:
    void invalidate();
    void buildControlPolygon();

    QMap<double, double> points_;
    QVector<double> polygonX_;
    QVector<double> polygonY_;
    bool polygonReady_ = false;
    bool tableReady_ = false;
    int tableSize_ = 256;
    double inputMin_ = 0.0;
    double inputMax_ = 100.0;
    double controlMin_ = 0.0;
    double controlMax_ = 100.0;
    double presetMin_ = 0.0;
    double presetMax_ = 100.0;
    double outputMin_ = 0.0;
    double outputMax_ = 255.0;
    QVector<qint32> integerTable_;
    QVector<double> valueTable_;
};
