/*
 * Holds the points and ranges of each channel and turns them into a spline, a Bezier table or a
 * settings file. The curve type decides how many entries channels_ has, so it must be set before
 * points can be stored, and inRange() guards access to them. save() and load() build the same
 * group names through channelName() and agree on one table text, so the two must change together.
 * save() writes only channels with points; load() keeps a channel's points only when their number
 * matches the stored count.
 */
#include "kRYN_ColorCurve.h"

#include "ColourLog.h"
#include "kRYN_XmlFile.h"

#include "data/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// A curve file holds a few tables of points.
constexpr std::size_t kMaxCurveFileBytes = std::size_t{16} << 20;

const QString multiChannelPrefix = QStringLiteral("multiChannel");

// A value from the file that converts to a finite double.
bool toFinite(const QVariant& value, double& out) {
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

} // namespace

kRYN_ColorCurve::kRYN_ColorCurve() {
    // curveType_ is still empty here, so the type differs and three channels are made.
    setCurveType(QStringLiteral("rgb"));
}

kRYN_ColorCurve::kRYN_ColorCurve(const QString& fileName) {
    load(fileName);
}

int kRYN_ColorCurve::channelCount(const QString& type) {
    // The type rgb gives 3 and multiChannel7 gives 7; multiChannel20 exceeds the limit and a
    // suffix that is no number reads as 0, so both end with no channels.
    int count = type.size();
    if (type.startsWith(multiChannelPrefix, Qt::CaseInsensitive))
        count = type.mid(multiChannelPrefix.size()).toInt();
    return count >= 1 && count <= maxChannels ? count : 0;
}

bool kRYN_ColorCurve::isMultiChannel() const {
    return curveType_.startsWith(multiChannelPrefix, Qt::CaseInsensitive);
}

QString kRYN_ColorCurve::channelName(int channel) const {
    // Multi-channel names count from 0, so multiChannel7 has groups Curve0 to Curve6 in the file,
    // while rgb has Curver, Curveg and Curveb.
    return isMultiChannel() ? QString::number(channel) : QString(curveType_.at(channel));
}

bool kRYN_ColorCurve::inRange(int channel) const {
    // After clear() the type still names channels although channels_ is empty, so the smaller of
    // both counts is the bound.
    return channel >= 0 && channel < qMin(channels_.size(), channelCount(curveType_));
}

void kRYN_ColorCurve::setCurveType(const QString& type) {
    if (type == curveType_)
        return;
    clear();
    curveType_ = type;
    channels_.resize(channelCount(type));
}

void kRYN_ColorCurve::setTableParameters(double xMin, double xMax, double yMin, double yMax,
                                         int channel) {
    if (!inRange(channel))
        return;
    Channel& c = channels_[channel];
    c.xMin = xMin;
    c.xMax = xMax;
    c.yMin = yMin;
    c.yMax = yMax;
}

void kRYN_ColorCurve::setPoint(double x, double y, int channel) {
    if (inRange(channel))
        channels_[channel].points.insert(x, y);
}

void kRYN_ColorCurve::invert(int channel) {
    if (!inRange(channel))
        return;
    Channel& c = channels_[channel];
    // The swap changes the keys, so it needs a second map. Points are visited by ascending x:
    // (0.3, 1) and (0.7, 1) both land on key 1, and the later insert leaves (1, 0.7).
    QMap<double, double> inverted;
    for (auto it = c.points.cbegin(); it != c.points.cend(); ++it)
        inverted.insert(it.value(), it.key());
    c.points = inverted;
    std::swap(c.xMin, c.yMin);
    std::swap(c.xMax, c.yMax);
}

bool kRYN_ColorCurve::isChannelEmpty(int channel) const {
    return !inRange(channel) || channels_[channel].points.isEmpty();
}

QMap<double, double> kRYN_ColorCurve::points(int channel) const {
    return inRange(channel) ? channels_[channel].points : QMap<double, double>();
}

QVector<double> kRYN_ColorCurve::tableParameters(int channel) const {
    if (!inRange(channel))
        return {0.0, 0.0, 0.0, 0.0};
    const Channel& c = channels_[channel];
    return {c.xMin, c.xMax, c.yMin, c.yMax};
}

kRYN_Spline1 kRYN_ColorCurve::spline(int channel) const {
    return kRYN_Spline1(points(channel));
}

kRYN_BezierLut kRYN_ColorCurve::bezierLut(int channel) const {
    kRYN_BezierLut lut;
    // A named copy is needed because points() returns a new map at each call, and both iterators
    // must belong to one map.
    const QMap<double, double> channelPoints = points(channel);
    for (auto it = channelPoints.cbegin(); it != channelPoints.cend(); ++it)
        lut.addPoint(100.0 * it.key(), 100.0 * it.value());
    return lut;
}

void kRYN_ColorCurve::clear() {
    channels_.clear();
}

bool kRYN_ColorCurve::save(const QString& fileName) const {
    // The curve goes to a fresh file beside the target and replaces it only once it is complete,
    // so a failed write keeps the old curve and no key of it survives into the new one.
    const QFileInfo target(fileName);
    QString temporaryName;
    QDir().mkpath(target.absolutePath());
    // The temporary file only finds a free name; it goes again at the end of the block, so that
    // the settings file starts empty and gets the permissions of any new file.
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                               QStringLiteral(".XXXXXX"));
        if (!reserve.open()) {
            qCWarning(lcColour, "kRYN_ColorCurve::save: cannot write in the folder of %s",
                      qUtf8Printable(fileName));
            return false;
        }
        temporaryName = reserve.fileName();
    }
    bool written = false;
    {
        // The block ends this object's life before the rename, so it no longer writes to the
        // temporary name by then.
        kRYN_XmlFile file(temporaryName);
        file.beginGroup(QStringLiteral("kRYN_ColorCurve"));
        file.setValue(QStringLiteral("curveType"), curveType_);
        const int count = qMin(channels_.size(), channelCount(curveType_));
        for (int i = 0; i < count; ++i) {
            const Channel& c = channels_[i];
            if (c.points.isEmpty())
                continue;
            file.beginGroup(QStringLiteral("Curve") + channelName(i));
            file.setValue(QStringLiteral("curveMode"), QStringLiteral("table"));
            file.beginGroup(QStringLiteral("tableParameters"));
            file.setValue(QStringLiteral("xMin"), c.xMin);
            file.setValue(QStringLiteral("xMax"), c.xMax);
            file.setValue(QStringLiteral("yMin"), c.yMin);
            file.setValue(QStringLiteral("yMax"), c.yMax);
            file.setValue(QStringLiteral("numTablePoints"), c.points.size());
            file.endGroup();
            QString table = QStringLiteral("\n");
            const QString indent(12, QLatin1Char(' '));
            // Each line holds x, left-aligned in 25 columns, then y, both with up to 15
            // significant digits; load() splits them at white space.
            for (auto it = c.points.cbegin(); it != c.points.cend(); ++it)
                table += indent + QStringLiteral("%1").arg(it.key(), -25, 'g', 15) +
                         QLatin1Char(' ') + QString::number(it.value(), 'g', 15) +
                         QLatin1Char('\n');
            table += QString(8, QLatin1Char(' '));
            file.setValue(QStringLiteral("table"), table);
            file.endGroup();
        }
        file.endGroup();
        // Settings are written lazily, so the status can tell of write errors only after sync().
        file.sync();
        written = file.status() == QSettings::NoError;
    }
    // Only a non-empty file written without error is renamed. It lies in the target's folder, so
    // the rename stays within one file system and needs no copy.
    if (written && QFileInfo(temporaryName).size() > 0 &&
        std::rename(QFile::encodeName(temporaryName).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) == 0)
        return true;
    qCWarning(lcColour, "kRYN_ColorCurve::save: cannot write %s", qUtf8Printable(fileName));
    QFile::remove(temporaryName);
    return false;
}

void kRYN_ColorCurve::load(const QString& fileName) {
    clear();
    // With the old type still in place, setCurveType() would return early for a file of that same
    // type and make no channels after clear().
    curveType_.clear();
    // The settings reader would block on a FIFO or read a device without end.
    if (RegularFile::check(QFile::encodeName(fileName).constData(), kMaxCurveFileBytes) !=
        RegularFile::Read)
        return;
    kRYN_XmlFile file(fileName);
    file.beginGroup(QStringLiteral("kRYN_ColorCurve"));
    setCurveType(file.value(QStringLiteral("curveType")).toString());
    for (int i = 0; i < channels_.size(); ++i) {
        file.beginGroup(QStringLiteral("Curve") + channelName(i));
        if (file.value(QStringLiteral("curveMode")).toString() == QLatin1String("table")) {
            Channel& c = channels_[i];
            c = Channel();
            file.beginGroup(QStringLiteral("tableParameters"));
            toFinite(file.value(QStringLiteral("xMin")), c.xMin);
            toFinite(file.value(QStringLiteral("xMax")), c.xMax);
            toFinite(file.value(QStringLiteral("yMin")), c.yMin);
            toFinite(file.value(QStringLiteral("yMax")), c.yMax);
            const int expected = file.value(QStringLiteral("numTablePoints"), 0).toInt();
            file.endGroup();
            static const QRegularExpression whitespace(QStringLiteral("\\s"));
            const QStringList lines = file.value(QStringLiteral("table"))
                                          .toString()
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& line : lines) {
                // The white-space line that save() puts last gives no parts and is passed over.
                const QStringList parts = line.split(whitespace, Qt::SkipEmptyParts);
                double x = 0.0;
                double y = 0.0;
                if (parts.size() == 2 && toFinite(parts.at(0), x) && toFinite(parts.at(1), y))
                    c.points.insert(x, y);
            }
            // A bad line or a repeated x lowers the count: 3 stored but 2 read resets the whole
            // channel, ranges included.
            if (c.points.size() != expected)
                c = Channel();
        }
        file.endGroup();
    }
    file.endGroup();
}
