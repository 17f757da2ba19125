#pragma once

#include "kRYN_BezierLut.h"
#include "kRYN_Spline1.h"

#include <QMap>
#include <QString>
#include <QVector>

// One tone curve per colour channel, each a set of (x, y) points with four range values, kept in
// a curve file (an "xml" settings file). The curve type names the channels: one character per
// channel ("rgb", "n"), or "multiChannel" (any letter case) followed by the channel count.
// A type with fewer than 1 or more than maxChannels channels has none. Every per-channel
// operation ignores a channel index out of range; queries then answer empty. Nothing here throws.
class kRYN_ColorCurve {
public:
    static constexpr int maxChannels = 15;

    kRYN_ColorCurve();
    explicit kRYN_ColorCurve(const QString& fileName);
    virtual ~kRYN_ColorCurve() = default;

    QString curveType() const { return curveType_; }
    // Clears the curve and makes the type's channels, unless the type is the current one.
    void setCurveType(const QString& type);
    void setTableParameters(double xMin, double xMax, double yMin, double yMax, int channel);
    // Inserts the point or replaces the y of an existing x.
    void setPoint(double x, double y, int channel);
    // Swaps x and y of every point (of points sharing one y, the one with the largest x wins)
    // and the x range with the y range.
    void invert(int channel);

    bool isChannelEmpty(int channel) const;
    QMap<double, double> points(int channel) const;
    // xMin, xMax, yMin, yMax of the channel; all 0 when out of range.
    QVector<double> tableParameters(int channel) const;
    kRYN_Spline1 spline(int channel) const;
    // Control points on the table's 0 to 100 scale: 100 x, 100 y for each point.
    kRYN_BezierLut bezierLut(int channel) const;

    // No channels afterwards; the type stays.
    void clear();

    // Writes the curve file completely or leaves the old file as it was: true when written.
    bool save(const QString& fileName) const;
    // Reads the curve file. An unreadable file gives an empty type; a channel whose table does not
    // match its stored point count is left without points.
    void load(const QString& fileName);

private:
    struct Channel {
        double xMin = 0.0;
        double xMax = 0.0;
        double yMin = 0.0;
        double yMax = 0.0;
        QMap<double, double> points;
    };

    static int channelCount(const QString& type);
    bool isMultiChannel() const;
    QString channelName(int channel) const;
    bool inRange(int channel) const;

    QString curveType_;
    QVector<Channel> channels_;
};
