/*
 * Draws the patch grid over the image and reports colours under the pointer. paintImage paints the
 * picture, brings the grid's handles up to date, has the quick profile built, and then adds
 * outline, handles, cell lines and patch marks. Lines are drawn in difference mode, so helpers
 * that switch to normal drawing must switch back. Patch marks and hovering use the same Lab
 * conversion and difference formula, so their figures agree; without a conversion the marks show
 * stored references instead. Exposure ratios rest on the third maximum found during measurement.
 */
#include "zv_ImagePatchGridWidget.h"

#include "DeltaEHistogram.h"
#include "Lab16.h"
#include "PatchGrid.h"
#include "PatchIF.h"
#include "PatchLabConversion.h"
#include "Target.h"
#include "ToleranceBarColor.h"
#include "UiLog.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorMath.h"
#include "zv_JobIF.h"
#include "zv_jobExpertSettingsIF.h"

#include <QHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Noise (on the 16-bit scale) above which a patch is outlined as suspect.
constexpr double kNoisyPatch = 3000.0;
const QColor kHandleColour(53, 219, 144);
const QColor kGreen(0, 240, 0);
// Also compared with the result of toleranceBarColor to tell which class a patch is in, so it must
// stay the exact red used there.
const QColor kRed(255, 0, 0);

// 2.34 becomes 2.3 and 2.36 becomes 2.4; the -1 of an unmeasured patch stays -1.
double roundedToTenth(double x) { return qRound(x * 10.0) / 10.0; }

// The lightness and chroma of L*a*b*, with the hue in degrees 0..360.
void chromaAndHue(const double lab[3], double* chroma, double* hue) {
    *chroma = std::hypot(lab[1], lab[2]);
    // atan2 yields -180..180, so negative angles are moved up a turn: a = 0, b = -10 gives -90 and
    // then 270.
    double h = std::atan2(lab[2], lab[1]) * 180.0 / M_PI;
    *hue = h < 0.0 ? h + 360.0 : h;
}

// Formula 2 serves when there is no job or no expert settings. The marks and the hover report both
// ask here.
int formulaOf(zv_JobIF* job) {
    const zv_jobExpertSettingsIF* expert = job ? job->getExpertSettings() : nullptr;
    return expert ? expert->getOptimizationEnum() : 2;
}

} // namespace

// The first icon goes on lightness control patches, the second on black ones; a null pixmap leaves
// them without an icon.
void zv_ImagePatchGridWidget::setMarkIcons(const QPixmap& lightning, const QPixmap& reflection) {
    lightningIcon = lightning;
    reflectionIcon = reflection;
    requestRepaint();
}

// The picture comes first because the lines are blended with what lies beneath them. The profile
// is brought up to date before the marks are drawn, so that on the GUI thread they already show
// the new fit.
void zv_ImagePatchGridWidget::paintImage(QPainter* painter, bool fitted) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    zv_ImageWidget::paintImage(painter, fitted);
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    if (!grid || !target)
        return;
    grid->setGridSize(target->rows(), target->columns());
    // With nothing fixed the corners are laid out afresh; in stage one the remaining handles and
    // the centre are derived from the corners.
    if (fitted) {
        if (grid->isNothingFixed())
            grid->resetCorners();
        if (grid->isStageOne()) {
            grid->updateHandles(draggedHandle);
            grid->updateCentre();
        }
    }
    // Stands before the test for a visible grid, so measurement goes on while the grid is hidden.
    if (measurementEnabled) {
        // A threaded scene graph paints on its render thread, where the engine may not run:
        // the quick profile is built on the GUI thread afterwards and shown by a new paint.
        if (QThread::currentThread() == thread()) {
            buildQuickProfile(false);
        } else {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // A build that finds nothing stale returns -1, so the repaint asked for here
                    // does not set off another one without end.
                    if (buildQuickProfile(false) >= 0.0f)
                        requestRepaint();
                },
                Qt::QueuedConnection);
        }
    }
    if (!gridVisible)
        return;
    const QPen thin(Qt::white, 1);
    const QPen wide(Qt::white, 2);
    painter->setPen(thin);
    // White in difference mode inverts what it covers: a pixel of 40 turns to 215, and a second
    // stroke would turn it back to 40.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    // A dragged corner pulls its dependent handles along before the outline is drawn; the centre
    // follows in stage one.
    if (draggedHandle == 0 || draggedHandle == 2 || draggedHandle == 4 || draggedHandle == 6)
        grid->updateHandles(draggedHandle);
    if (grid->isStageOne())
        grid->updateCentre();
    if (draggedHandle >= 0)
        grid->setFixed(draggedHandle);
    // Handles 0 to 7 run round the outline, and the modulo closes it from 7 back to 0.
    for (int h = 0; h < 8; ++h) {
        const QPoint from = grid->handle(h);
        const QPoint to = grid->handle((h + 1) % 8);
        painter->drawLine(QLineF(imageToWidget(from), imageToWidget(to)));
    }
    if (gridMovable) {
        const bool stageTwo = grid->isStageTwo();
        // The same choice as in handleAt, so that what is drawn is what can be grabbed: all nine
        // in stage two, otherwise the four corners.
        for (int h = 0; h < 9; ++h)
            if (stageTwo || (h % 2 == 0 && h != 8))
                drawHandle(painter, grid->handle(h));
    }
    drawGridLines(painter, grid, target);
    drawPatchMarks(painter, grid, target, wide);
}

// Paints a filled disc 16 widget pixels wide with a black dot at its centre, whatever the zoom. It
// ends by restoring the thin white pen, the empty brush and the difference mode that the grid
// lines drawn next depend on.
void zv_ImagePatchGridWidget::drawHandle(QPainter* painter, QPoint imagePoint) {
    const QPointF at = imageToWidget(imagePoint);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setPen(QPen(kHandleColour, 2.0));
    painter->setBrush(kHandleColour);
    painter->drawEllipse(QRectF(at.x() - 8.0, at.y() - 8.0, 16.0, 16.0));
    painter->setPen(QPen(Qt::black, 2.0));
    painter->setBrush(Qt::black);
    painter->drawEllipse(QRectF(at.x() - 1.0, at.y() - 1.0, 2.0, 2.0));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::white, 1));
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
}

void zv_ImagePatchGridWidget::drawGridLines(QPainter* painter, PatchGridIF* grid,
                                            TargetIF* target) {
    // Quarters by handles: top-left a, top-right b, bottom-left c, bottom-right d.
    static constexpr int kQuarters[4][4] = {{0, 1, 7, 8}, {1, 2, 8, 3}, {8, 3, 5, 4}, {7, 8, 6, 5}};
    // The quarters are numbered clockwise from the top left: 3 is the bottom right and 4 the
    // bottom left. drawQuarterLines derives its right and lower sides from these numbers.
    for (int q = 0; q < 4; ++q)
        drawQuarterLines(grid->handle(kQuarters[q][0]), grid->handle(kQuarters[q][1]),
                         grid->handle(kQuarters[q][2]), grid->handle(kQuarters[q][3]), painter,
                         target, q + 1);
}

// Draws one quarter's cell boundaries by joining equal fractions of opposite sides, so the lines
// follow a grid that is bent at its middle handles.
void zv_ImagePatchGridWidget::drawQuarterLines(QPoint a, QPoint b, QPoint c, QPoint d,
                                               QPainter* painter, TargetIF* target, int quarter) {
    // Each quarter spans half the grid, so even k fall on patch boundaries. The centre lines
    // belong to the right and lower quarters only and the outer edges to the outline: a line
    // drawn twice in difference mode would vanish.
    const int columns = target->columns();
    const int rows = target->rows();
    const bool right = quarter == 2 || quarter == 3;
    const bool lower = quarter == 3 || quarter == 4;
    const auto line = [&](QPoint from, QPoint to) {
        painter->drawLine(QLineF(imageToWidget(from), imageToWidget(to)));
    };
    // The point k / n of the way from p to q, in whole image pixels: from 100 to 400 with k = 2
    // and n = 6 it is 200. Multiplying before dividing keeps the fraction.
    const auto along = [](QPoint p, QPoint q, int k, int n) {
        return QPoint(p.x() + (q.x() - p.x()) * k / n, p.y() + (q.y() - p.y()) * k / n);
    };
    // With 6 columns the left half draws k = 2 and 4 and the right half 0, 2 and 4, where 0 is the
    // centre line. With 5 columns the centre cuts a column in two: the left half draws 2 and 4,
    // the right half 1 and 3, the first being half a column past the centre. Rows work alike.
    if (columns > 0)
        for (int k = (right && columns % 2 ? 1 : 0) + (right ? 0 : 2); k < columns; k += 2)
            line(along(a, b, k, columns), along(c, d, k, columns));
    if (rows > 0)
        for (int k = (lower && rows % 2 ? 1 : 0) + (lower ? 0 : 2); k < rows; k += 2)
            line(along(a, c, k, rows), along(b, d, k, rows));
}

// Finds the patch whose whole cell, not just its sampled middle, contains the widget point.
// Ignored patches are not found, and on a shared edge the first cell in column order wins.
PatchIF* zv_ImagePatchGridWidget::patchAt(QPoint itemPoint) {
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    if (!grid || !target)
        return nullptr;
    for (int column = 0; column < grid->columns(); ++column)
        for (int row = 0; row < grid->rows(); ++row) {
            PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == PatchIF::kIgnoredType)
                continue;
            QPolygonF cell;
            cell << imageToWidget(grid->gridNode(unsigned(column), unsigned(row)))
                 << imageToWidget(grid->gridNode(unsigned(column + 1), unsigned(row)))
                 << imageToWidget(grid->gridNode(unsigned(column + 1), unsigned(row + 1)))
                 << imageToWidget(grid->gridNode(unsigned(column), unsigned(row + 1)));
            if (!cell.containsPoint(itemPoint, Qt::WindingFill))
                continue;
            // The grid is left with this patch's sample quad, mapped to the photograph's own
            // pixels; any quad computed earlier is replaced.
            grid->computeSampleQuad(column, row, 0.5);
            grid->mapSampleQuad(rotationTransform(false).inverted());
            return patch;
        }
    return nullptr;
}

// Dividing by 257 takes the 16-bit scale to 8 bits: 65535 becomes 255 and 25700 becomes 100.
// Factors may push a value past 255, where it is held; a value that is not finite shows as 0.
QColor zv_ImagePatchGridWidget::screenColour(const PatchIF& patch, const double factors[3]) const {
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
        const double v = patch.value(c) * factors[c] / 257.0;
        rgb[c] = std::isfinite(v) ? std::clamp(qRound(v), 0, 255) : 0;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

// An invalid colour means that there is no display match or that it failed; callers test isValid()
// and choose another colour.
QColor zv_ImagePatchGridWidget::labScreenColour(const double lab[3]) const {
    double value[3] = {lab[0], lab[1], lab[2]};
    double rgb[3];
    if (!labToDisplay || !labToDisplay->labToRGB(value, rgb, 1))
        return QColor();
    return QColor(std::clamp(qRound(rgb[0] * 255.0), 0, 255),
                  std::clamp(qRound(rgb[1] * 255.0), 0, 255),
                  std::clamp(qRound(rgb[2] * 255.0), 0, 255));
}

// Classes a lightness control or black patch by how far it strays from the mean of its kind; other
// types get an invalid colour, which means no mark. The means must have been built with the same
// exposure ratio as is used here.
QColor zv_ImagePatchGridWidget::lightnessMarkColour(const PatchIF& patch,
                                                    const double lightnessMean[3],
                                                    const double blackMean[3]) const {
    const bool lightness = patch.type() == PatchIF::kLightnessControlType;
    if (!lightness && patch.type() != PatchIF::kBlackType)
        return QColor();
    // Evens out exposure: with a third value of 45000 and a maximum of 50000 the ratio is 0.9, and
    // a value of 36000 counts as 40000. A ratio that is zero, negative or NaN is replaced by 1.
    double ratio = maxThirdValue > 0.0 ? patch.value3(maxThirdChannel) / maxThirdValue : 0.0;
    if (!(ratio > 0.0))
        ratio = 1.0;
    const double* mean = lightness ? lightnessMean : blackMean;
    double d = 0.0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::fabs(patch.value(c) / ratio - mean[c]));
    // Turns the largest channel deviation into percent of full scale: 1310.7 becomes 2. That is
    // yellow for a lightness patch (limit 3) but red for a black one (limit 1.5).
    d /= 655.35;
    const double limits[2][3] = {{1.0, 3.0, 5.0}, {0.1, 0.3, 1.5}};
    const double* limit = limits[lightness ? 0 : 1];
    if (d <= limit[0])
        return QColor(0, 255, 0);
    if (d <= limit[1])
        return QColor(255, 255, 0);
    if (d <= limit[2])
        return QColor(255, 100, 0);
    return kRed;
}

// Works in two passes: the first gathers the lightness and black means, which must be complete
// before any patch can be marked; the second fills, marks and outlines the patches and collects
// the difference statistics. The painter should come in with the grid's line settings, but leaves
// with changed pen and modes.
void zv_ImagePatchGridWidget::drawPatchMarks(QPainter* painter, PatchGridIF* grid,
                                             TargetIF* target, const QPen& outlinePen) {
    Target* chart = currentTarget();
    if (!chart)
        return;
    const std::unique_ptr<PatchLabConversion> conversion = makeLabConversion(*chart);
    double factors[3];
    conversionInputs(*chart, factors);
    const int formula = formulaOf(job());
    const zv_DeltaEThresholds thresholds = zv_DeltaEThresholds::fromSettings();
    const Spectrum* jobIlluminant = job()->getIlluminantSpectrum();

    // The lightness references: the mean over the "LC" and over the "BK" patches of each
    // channel, each value divided by its patch's exposure ratio.
    double lightnessMean[3] = {0.0, 0.0, 0.0};
    double blackMean[3] = {0.0, 0.0, 0.0};
    int lightnessCount = 0;
    int blackCount = 0;
    for (int column = 0; column < grid->columns(); ++column)
        for (int row = 0; row < grid->rows(); ++row) {
            const PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || (patch->type() != PatchIF::kLightnessControlType && patch->type() != PatchIF::kBlackType))
                continue;
            // Computed exactly as in lightnessMarkColour, so that a patch and its mean are
            // compared on one scale.
            double ratio =
                maxThirdValue > 0.0 ? patch->value3(maxThirdChannel) / maxThirdValue : 0.0;
            if (!(ratio > 0.0))
                ratio = 1.0;
            double* mean = patch->type() == PatchIF::kBlackType ? blackMean : lightnessMean;
            for (int c = 0; c < 3; ++c)
                mean[c] += patch->value(c) / ratio;
            ++(patch->type() == PatchIF::kBlackType ? blackCount : lightnessCount);
        }
    for (int c = 0; c < 3; ++c) {
        // With no patch of a kind the mean stays 0; no mark is drawn for that kind then, so it is
        // not used.
        lightnessMean[c] = lightnessCount > 0 ? lightnessMean[c] / lightnessCount : 0.0;
        blackMean[c] = blackCount > 0 ? blackMean[c] / blackCount : 0.0;
    }

    double sum = 0.0;
    int count = 0;
    double minimum = std::numeric_limits<double>::max();
    double maximum = std::numeric_limits<double>::lowest();
    if (conversion)
        qCDebug(lcUi,
                "ID    CTL       measured RGB    %s      matched to Lab         "
                "reference Lab    ",
                "");
    for (int column = 0; column < grid->columns(); ++column) {
        for (int row = 0; row < grid->rows(); ++row) {
            PatchIF* patch = target->patch(unsigned(column), unsigned(row));
            if (!patch || patch->type() == PatchIF::kIgnoredType)
                continue;
            // A patch never measured (all 0) or with no pixel on the photograph (NaN) has no
            // colour: no fill and no mark.
            bool finite = true;
            bool anyNonZero = false;
            for (int c = 0; c < 3; ++c) {
                finite = finite && std::isfinite(patch->value(c));
                anyNonZero = anyNonZero || patch->value(c) != 0.0;
            }
            if (!finite || !anyNonZero)
                continue;
            grid->computeSampleQuad(column, row, 0.5);
            grid->mapSampleQuad(rotationTransform(false).inverted());
            QPointF corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i] = imageToWidget(grid->sampleQuadPoint(i));
            QPainterPath path(corners[0]);
            for (int i = 1; i < 4; ++i)
                path.lineTo(corners[i]);
            path.closeSubpath();
            double shortest = std::numeric_limits<double>::max();
            for (int i = 0; i < 4; ++i)
                shortest = std::min(shortest, QLineF(corners[i], corners[(i + 1) % 4]).length());
            // Half the icon's side: a shortest edge of 20 gives 12, so the icon is fitted into a
            // square of 24 and reaches slightly beyond the sampled area.
            const int iconSize = qRound(0.6 * shortest);

            double lab[3];
            double reference[3];
            const bool measuring = conversion && conversion->measuredLab(*patch, lab);
            // Stays -1 when the patch could not be converted, which keeps it out of the tolerance
            // colours below.
            double v = -1.0;
            double dL = 0.0;
            double dC = 0.0;
            double dH = 0.0;
            if (measuring) {
                PatchLabConversion::referenceLab(*patch, imageProfile(), jobIlluminant, reference);
                v = kRYN_colorDifference(lab, reference, formula, &dL, &dC, &dH);
                sum += v;
                ++count;
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
                qCDebug(lcUi,
                        "%-5s %-4s   %6.2lf %6.2lf %6.2lf   %6.2lf %6.2lf %6.2lf   "
                        "%6.2lf %6.2lf %6.2lf",
                        patch->name().toUtf8().constData(), patch->control().toUtf8().constData(),
                        patch->value(0) / 65535.0, patch->value(1) / 65535.0,
                        patch->value(2) / 65535.0, lab[0], lab[1], lab[2], reference[0],
                        reference[1], reference[2]);
            }
            painter->setPen(Qt::NoPen);
            // A valid mark replaces the colour fill altogether, so such a patch shows its
            // lightness class and not its tolerance class.
            const QColor mark = lightnessControlVisible
                                    ? lightnessMarkColour(*patch, lightnessMean, blackMean)
                                    : QColor();
            if (mark.isValid()) {
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter->fillPath(path, mark);
            } else {
                // The overlay shows the rounded figures and classes them as shown.
                const double shownV = roundedToTenth(v);
                const double shownL = roundedToTenth(dL);
                const double shownC = roundedToTenth(dC);
                // The measured colour as the profile sees it; before there is one, as the
                // photograph around it is shown; the raw device values only where neither
                // conversion exists.
                QColor fill = measuring ? labScreenColour(lab) : QColor();
                if (!fill.isValid()) {
                    const double device[3] = {patch->value(0), patch->value(1), patch->value(2)};
                    fill = shownColour(device, 3);
                }
                if (!fill.isValid())
                    fill = screenColour(*patch, factors);
                // A negative limit means no limit. Otherwise patches above it keep their measured
                // colour; with a limit of 3, a shown 3.0 still gets a class colour and 3.1 does
                // not.
                if (measuring && deltaColorsEnabled && shownV >= 0.0 &&
                    (deltaColorsLimitForShow < 0.0 || shownV <= deltaColorsLimitForShow)) {
                    const bool neutral = patch->type() == PatchIF::kNeutralType;
                    const QColor signal =
                        toleranceBarColor(shownV, shownL, shownC, neutral, thresholds);
                    // Red has its own switch, both yellows share one, and whatever remains counts
                    // as green. A class switched off leaves the measured colour in place.
                    const bool enabled =
                        signal == kRed ? redDeltaColorsEnabled
                        : signal == QColor(255, 255, 0) || signal == QColor(255, 200, 0)
                            ? yellowDeltaColorsEnabled
                            : greenDeltaColorsEnabled;
                    if (enabled)
                        fill = signal;
                }
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter->fillPath(path, fill);
            }
            if (!conversion && labToDisplay) {
                // No profile to measure through: the reference beside the photograph. Beside a
                // lightness mark it takes only the corner, and the mark's class colour the rest.
                const double stored[3] = {patch->lab(0), patch->lab(1), patch->lab(2)};
                const QColor referenceColour = labScreenColour(stored);
                if (referenceColour.isValid()) {
                    // The triangle over corners 0, 1 and 3 covers half of the quad; at half reach
                    // it shrinks to an eighth, so the mark's colour stays readable.
                    const double reach = mark.isValid() ? 0.5 : 1.0;
                    QPainterPath half(corners[0]);
                    half.lineTo(corners[0] + reach * (corners[1] - corners[0]));
                    half.lineTo(corners[0] + reach * (corners[3] - corners[0]));
                    half.closeSubpath();
                    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                    painter->fillPath(half, referenceColour);
                }
            }
            // A valid mark exists only for lightness control and black patches, so the second
            // branch stands for black.
            const QPixmap* icon = !mark.isValid() ? nullptr
                                  : patch->type() == PatchIF::kLightnessControlType
                                      ? &lightningIcon
                                      : &reflectionIcon;
            if (icon && !icon->isNull()) {
                const QPointF centre = path.boundingRect().center();
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter->drawPixmap(QPointF(centre.x() - iconSize, centre.y() - iconSize),
                                    icon->scaled(2 * iconSize, 2 * iconSize, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation));
            }
            // Back to difference mode for the outline, since the fills above switched to normal
            // drawing. Lightness control patches are outlined whatever their noise.
            painter->setCompositionMode(QPainter::CompositionMode_Difference);
            if (patch->noise() > kNoisyPatch || patch->type() == PatchIF::kLightnessControlType) {
                painter->setPen(outlinePen);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(path);
            }
        }
    }
    // Nothing measured, no figures: a mean of 0 / 0 would be reported otherwise.
    if (count > 0) {
        const double mean = sum / count;
        // Emitted in the course of painting, so on whichever thread paints. Only patches that were
        // converted to Lab enter the three figures.
        emit statisticsChanged(minimum, mean, maximum);
        qCDebug(lcUi, "Statistics: deltaE = %.2lf ... %.2lf ... %.2lf", minimum, mean, maximum);
    }
}

// Reports the patch under the pointer with its reference and measured Lab, chroma, hue and
// differences. Where there is no patch, no conversion or no measured Lab, patchInfo goes out with
// its first flag false so that listeners can clear their display; pickerInfo follows in both
// cases. Without a grid nothing is emitted.
void zv_ImagePatchGridWidget::hoverMoveEvent(QHoverEvent* event) {
    PatchGrid* grid = currentGrid();
    Target* target = currentTarget();
    if (!grid)
        return;
    const QPoint q = event->pos();
    const std::unique_ptr<PatchLabConversion> conversion =
        target ? makeLabConversion(*target) : nullptr;
    // The outline is tested first, which spares the walk over all cells when the pointer is off
    // the grid; patchAt also moves the grid's sample quad.
    PatchIF* patch = isInsideGrid(q) ? patchAt(q) : nullptr;
    double lab[3];
    if (!patch || !conversion || !conversion->measuredLab(*patch, lab)) {
        emit patchInfo(false, q.x(), q.y(), false, QColor(Qt::black), QColor(Qt::black), 0.0);
        emit pickerInfo(q.x(), q.y());
        return;
    }
    double reference[3];
    PatchLabConversion::referenceLab(*patch, imageProfile(), job()->getIlluminantSpectrum(),
                                     reference);
    const double dE = kRYN_colorDifference(lab, reference, formulaOf(job()), nullptr, nullptr,
                                           nullptr);
    // The differences of the values shown, as the report prints them.
    const kRYN_LabDifferences delta = kRYN_labDifferences(lab, reference);
    // The Lab values pass through their 16-bit encoding and back, so the swatch shows the colour
    // as that encoding can hold it. Without a display match rgb stays 0 and the swatch is black,
    // where labScreenColour would give an invalid colour.
    const auto displayColour = [this](const double in[3]) {
        uint16_t words[3];
        LabToLab16(in, &words[0], &words[1], &words[2]);
        double decoded[3];
        Lab16ToLab(words[0], words[1], words[2], &decoded[0], &decoded[1], &decoded[2]);
        double rgb[3] = {0.0, 0.0, 0.0};
        if (labToDisplay)
            labToDisplay->labToRGB(decoded, rgb, 1);
        return QColor(std::clamp(qRound(rgb[0] * 255.0), 0, 255),
                      std::clamp(qRound(rgb[1] * 255.0), 0, 255),
                      std::clamp(qRound(rgb[2] * 255.0), 0, 255));
    };
    double refC, refH, profC, profH;
    chromaAndHue(reference, &refC, &refH);
    chromaAndHue(lab, &profC, &profH);
    emit patchInfo(true, q.x(), q.y(), patch->type() == PatchIF::kNeutralType,
                   displayColour(reference), displayColour(lab), reference[0], reference[1],
                   reference[2], refC, refH, lab[0], lab[1], lab[2], profC, profH, delta.dL,
                   delta.da, delta.db, delta.dC, delta.dH, dE,
                   histogramMean(deltaEHistogram), histogramQuantile(deltaEHistogram, 1.0));
    emit pickerInfo(q.x(), q.y());
}

// Sends the same "no patch" report as an empty spot, at the pointer's previous position, so that
// figures of the last patch do not linger.
void zv_ImagePatchGridWidget::hoverLeaveEvent(QHoverEvent* event) {
    const QPoint q = event->oldPos();
    emit patchInfo(false, q.x(), q.y(), false, QColor(Qt::black), QColor(Qt::black), 0.0);
}
