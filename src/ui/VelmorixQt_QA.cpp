/*
 * Feeds the patch readout, the colour picker and the choice of the profile to evaluate. The
 * "visible" flag in qaColorPicker is shared by both readouts: while it is set, patch figures stay
 * hidden and pointer positions are sampled for the magnifier. Sampling also needs the two pointers
 * handed over by setZoomedArea and setPickerImage. A profile to compare is chosen by its offered
 * name, turned into a path through profiles_, and sent for evaluation while comparing is on.
 */
#include "VelmorixQt.h"

#include "CppZoomedArea.h"
#include "UiLog.h"
#include "zv_ImageWidget.h"
#include "zv_Settings.h"

#include <QDebug>

namespace {

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// The mean and largest difference are not known until they are above 0.
QString positiveOneDecimal(double value) {
    // NaN fails this comparison too, so it gives an empty string like 0 and negative values; 0.04
    // passes and reads "0.0".
    return value > 0.0 ? oneDecimal(value) : QString();
}

} // namespace

QString VelmorixQt::offeredProfileName(const QString& listedName) {
    // The match is case-sensitive and removes one ending at most: "a.icc.dcp" becomes "a.icc",
    // while "a.DCP" stays whole. Both endings have four characters, which the 4 below relies on.
    if (listedName.endsWith(QLatin1String(".dcp")) || listedName.endsWith(QLatin1String(".icc")))
        return listedName.left(listedName.size() - 4);
    return listedName;
}

void VelmorixQt::setZoomedArea(CppZoomedArea* zoomedArea) {
    zoomedArea_ = zoomedArea;
}

CppZoomedArea* VelmorixQt::zoomedArea() const {
    return zoomedArea_;
}

void VelmorixQt::setPickerImage(zv_ImageWidget* image) {
    pickerImage_ = image;
}

void VelmorixQt::resetColorPicker() {
    qaColorPicker.insert(QStringLiteral("visible"), false);
    qaColorPicker.insert(QStringLiteral("x"), 0);
    qaColorPicker.insert(QStringLiteral("y"), 0);
}

void VelmorixQt::catchPatchInfo(bool show, int x, int y, bool isGrey, QColor refColor,
                                QColor profColor, double refL, double refA, double refB,
                                double refC, double refH, double profL, double profA, double profB,
                                double profC, double profH, double delL, double delA, double delB,
                                double delC, double delH, double delE, double avgDE, double maxDE) {
    // An open picker wins over the patch readout: the request to show becomes a hide, though x and
    // y are still stored.
    if (qaColorPicker.value(QStringLiteral("visible")).toBool())
        show = false;
    qaPatchInfo.insert(QStringLiteral("visible"), show);
    qaPatchInfo.insert(QStringLiteral("x"), x);
    qaPatchInfo.insert(QStringLiteral("y"), y);
    // The other keys keep the last patch's figures.
    if (!show)
        return;
    qaPatchInfo.insert(QStringLiteral("isGrey"), isGrey);
    qaPatchInfo.insert(QStringLiteral("refColor"), refColor.name(QColor::HexRgb));
    qaPatchInfo.insert(QStringLiteral("profColor"), profColor.name(QColor::HexRgb));
    const struct {
        const char* key;
        double value;
    } figures[] = {
        {"refL", refL},   {"refA", refA},   {"refB", refB},   {"refC", refC},
        {"refH", refH},   {"profL", profL}, {"profA", profA}, {"profB", profB},
        {"profC", profC}, {"profH", profH}, {"delL", delL},   {"delA", delA},
        {"delB", delB},   {"delC", delC},   {"delH", delH},   {"delE", delE},
    };
    for (const auto& figure : figures)
        qaPatchInfo.insert(QLatin1String(figure.key), oneDecimal(figure.value));
    qaPatchInfo.insert(QStringLiteral("avgDE"), positiveOneDecimal(avgDE));
    qaPatchInfo.insert(QStringLiteral("maxDE"), positiveOneDecimal(maxDE));
}

void VelmorixQt::catchColorPicker(int x, int y) {
    // The position is stored even while the picker is hidden or a pointer is still null.
    qaColorPicker.insert(QStringLiteral("x"), x);
    qaColorPicker.insert(QStringLiteral("y"), y);
    if (!qaColorPicker.value(QStringLiteral("visible")).toBool() || !zoomedArea_ || !pickerImage_)
        return;
    const QPoint position(x, y);
    // The magnifier shows only a cut of its own sample size.
    const QImage cut = pickerImage_->grabImage(position, zoomedArea_->sampleSize());
    const QVector<double> colour =
        pickerImage_->pickColor(position, zv_Settings::instance()->getPickerRadius());
    // A null cut leaves the magnifier with its previous picture and colour.
    if (!cut.isNull())
        zoomedArea_->setSource(cut, colour);
}

void VelmorixQt::toggleColorPicker(bool) {
    // The argument is ignored and the stored flag is flipped, so two calls in a row restore the
    // first state.
    qaColorPicker.insert(QStringLiteral("visible"),
                         !qaColorPicker.value(QStringLiteral("visible")).toBool());
}

void VelmorixQt::hideColorPicker() {
    qaColorPicker.insert(QStringLiteral("visible"), false);
}

void VelmorixQt::setCompareProfileActiveChecked(bool checked) {
    qCDebug(lcUi) << "setCompareProfileActiveChecked:" << (checked ? "yes" : "no");
    compareProfileActive_ = checked;
    // Switching off also asks for an evaluation, to go back from the compared profile to the last
    // one.
    emit evaluateProfileRequested(checked ? compareProfilePath_ : lastProfilePath_);
}

void VelmorixQt::selectedProfileCompareChanged(const QString& profileName) {
    currentJob.insert(QStringLiteral("compareProfileName"), profileName);
    // Cleared before the search, so that an unknown name leaves an empty path instead of the
    // previous choice.
    compareProfilePath_.clear();
    for (const auto& profile : profiles_) {
        // The offered name has no ending, so listed names are shortened the same way before
        // comparing; the first match is taken.
        if (offeredProfileName(profile.first) == profileName) {
            compareProfilePath_ = profile.second;
            break;
        }
    }
    if (compareProfileActive_)
        emit evaluateProfileRequested(compareProfilePath_);
}
