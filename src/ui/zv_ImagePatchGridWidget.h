#pragma once

#include "zv_ImageWidget.h"

#include "kRYN_ColorWorldIF.h"
#include "zv_ReportStatistics.h"

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PatchGrid;
class PatchGridIF;
class PatchIF;
class QHoverEvent;
class QPen;
class kRYN_Spline1;
class RawImageIF;
class PatchLabConversion;
class Target;
class TargetIF;

// The input of the quick profile, one entry per grid position, columns outer and rows inner
// (entry column * rows + row).
struct QuickProfileInput {
    int count = 0;
    std::vector<uint8_t> ignore;       // non-zero: no patch there, or an "I" patch
    std::vector<char> controls;        // three CONTROL characters per entry, "I" when ignored
    std::vector<double> device;        // three values 0..255 per entry
    std::vector<double> reference;     // the patch's reference XYZ per entry
    std::vector<double> filmCurveTiff;  // with an accepted Capture One TIFF only: 0..255
    std::vector<double> filmCurvePhoto; // the photograph's values for the film curve
};

// Bytes the engine allocated, released with std::free.
struct EngineBytesDeleter {
    void operator()(uint8_t* bytes) const;
};
using EngineBytes = std::unique_ptr<uint8_t, EngineBytesDeleter>;

// The engine's quick profile of `input` with `device` values (0..255, three per entry), the
// program's base text as its copyright; *size and *mean those of the profile made, read back.
// Null when the engine makes none.
EngineBytes quickProfileOf(const QuickProfileInput& input, const std::vector<double>& device,
                           uint32_t* size, float* mean);

// The job's patch grid laid over the chart photograph: handle hit test and drags in two
// selection stages, measurement of the patches and the quick profile that rates the grid and,
// when it beats the best so far, shows the raw photograph. The grid is the job's; the item holds
// none. GUI thread only.
class zv_ImagePatchGridWidget : public zv_ImageWidget {
    Q_OBJECT
public:
    // Item pixels within which a press picks a handle (strictly).
    static constexpr double kHandleReach = 10.0;

    explicit zv_ImagePatchGridWidget(QQuickItem* parent = nullptr);
    ~zv_ImagePatchGridWidget() override;

    using zv_ImageWidget::setPixmap;
    void setFitPending() override;

    bool isMaskExtended() const;
    const QMap<double, int>* getStatistics() const { return &deltaEHistogram; }
    // The quality statistics of the last computation.
    const zv_ReportStatistics& reportStatistics() const { return reportStatistics_; }
    // Measures every patch on the photograph, converts it through the image profile to L*a*b*
    // and compares it with the reference: one row per patch measured, the three groups and the
    // histogram. A reset record without job, grid, target or image-to-Lab conversion.
    void updateStatistics();

    // Index 0..8 of the handle under an item position, -1 for none; the lowest index wins.
    int handleAt(const QPointF& p) const;
    bool isInsideGrid(const QPointF& p) const;

    // Measures every patch; with evaluate, reads the chart data both ways, keeps the reading with
    // the smaller quick-profile mean (a reading without a quick profile never wins) and returns
    // that mean, else -1.0.
    float measurePatches(PatchGridIF* grid, TargetIF* target, bool evaluate);
    // The quick profile of the current measurement; its mean colour difference, or -1.0 when
    // nothing was built.
    float buildQuickProfile(bool force);
    // The engine's input from the measured patches, with the factors and gain chosen for it.
    QuickProfileInput makeQuickProfileInput(const double factors[3], double gain,
                                            bool withFilmCurve) const;
    void computeWhiteFactors(PatchGridIF* grid, TargetIF* target);
    // For a job whose profile takes the shot through its film curve: every patch's film values
    // (PatchIF::setFilmValue) from the photograph, with the target's white factors. Runs after
    // set A is measured (which clears them) and the factors are computed from it.
    void measureFilmValues(PatchGridIF* grid, TargetIF* target, const RawImageIF& photo);
    // Every measured patch's film values through `curve` after the target's white factors.
    void measureThroughCurve(PatchGridIF* grid, TargetIF* target, const RawImageIF& photo,
                             const kRYN_Spline1& curve);
    void resetGains(PatchGridIF* grid, TargetIF* target);
    void findMaxThirdValue(PatchGridIF* grid, TargetIF* target);

    // The patch whose grid cell holds an item point (columns outer, rows inner, "I" patches
    // skipped), with its sampling quadrilateral computed; null for none.
    PatchIF* patchAt(QPoint itemPoint);
    // The icons of the lightness marks on "LC" and "BK" patches; null pixmaps are not drawn.
    void setMarkIcons(const QPixmap& lightning, const QPixmap& reflection);

    bool isGridMovable() const { return gridMovable; }
    bool isGridVisible() const { return gridVisible; }
    bool isDeltaColorsEnabled() const { return deltaColorsEnabled; }
    bool isGreenDeltaColorsEnabled() const { return greenDeltaColorsEnabled; }
    bool isYellowDeltaColorsEnabled() const { return yellowDeltaColorsEnabled; }
    bool isRedDeltaColorsEnabled() const { return redDeltaColorsEnabled; }
    double deltaColorsLimit() const { return deltaColorsLimitForShow; }
    bool isMeasurementEnabled() const { return measurementEnabled; }
    bool isLightnessControlVisible() const { return lightnessControlVisible; }
    double maxThird() const { return maxThirdValue; }
    int maxThirdChannelIndex() const { return maxThirdChannel; }

signals:
    // The smallest, mean and largest colour difference of the patches just drawn.
    void statisticsChanged(double minimum, double mean, double maximum);
    void patchInfo(bool show, int x, int y, bool isGrey = false, QColor refColor = QColor(),
                   QColor profColor = QColor(), double refL = 0.0, double refA = 0.0,
                   double refB = 0.0, double refC = 0.0, double refH = 0.0, double profL = 0.0,
                   double profA = 0.0, double profB = 0.0, double profC = 0.0, double profH = 0.0,
                   double delL = 0.0, double delA = 0.0, double delB = 0.0, double delC = 0.0,
                   double delH = 0.0, double delE = 0.0, double avgDE = 0.0, double maxDE = 0.0);
    void pickerInfo(int x, int y);

public slots:
    void setGridMovable(bool input);
    // A hidden grid is neither drawn nor dragged; the patches are still measured.
    void setGridVisible(bool input);
    void setLightnessControlVisible(bool input);
    void setMaskExtended(bool input);
    void setGreenDeltaColorsEnabled(bool input);
    void setYellowDeltaColorsEnabled(bool input);
    void setRedDeltaColorsEnabled(bool input);
    void setDeltaColorsEnabled(bool input);
    void setDeltaColorsLimitForShow(double input);
    void setMeasurementEnabled(bool input);
    void doMeasurement(float* avgDeltaE);
    void doMeasurement();
    // Measures the patches where the grid lies and reads the film curve from the Capture One
    // TIFF just given, when the grid fits; false when its greys refused it.
    bool readFilmCurveFromC1Tif();
    void clearImageProfile() override;
    void setImageProfile(kRYN_ColorProfileIF* imageProfile) override;
    void setJob(zv_JobIF* job) override;
    void setPixmap(const QPixmap* pixmap, const RawImageIF* rawChartImage,
                   const QPixmap* prettyPixmap) override;
    virtual void setRenderingIntentToLab(kRYN_ColorWorldIF::eRenderingIntent renderingIntent);
    void setImageRGBFactor(QVector<double> imageRGBFactor) override;
    void setTemperature(double temperature) override;

protected:
    void paintImage(QPainter* painter, bool fitted) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    // The patch under the mouse is no longer shown once the mouse has left the photograph.
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawHandle(QPainter* painter, QPoint imagePoint);
    void drawGridLines(QPainter* painter, PatchGridIF* grid, TargetIF* target);
    void drawQuarterLines(QPoint a, QPoint b, QPoint c, QPoint d, QPainter* painter,
                          TargetIF* target, int quarter);
    void drawPatchMarks(QPainter* painter, PatchGridIF* grid, TargetIF* target,
                        const QPen& outlinePen);
    // The lightness mark colour of an "LC" (else "BK") patch, or of one of neither, none.
    QColor lightnessMarkColour(const PatchIF& patch, const double lightnessMean[3],
                               const double blackMean[3]) const;
    // A patch's screen colour from its device values, through the factors.
    QColor screenColour(const PatchIF& patch, const double factors[3]) const;
    // L*a*b* through the display conversion; invalid without one or when it fails.
    QColor labScreenColour(const double lab[3]) const;
    PatchGrid* currentGrid() const;
    kRYN_ColorMatchIF* activeImageToLab() const;
    // The channel factors (1.0 where none apply) and the gain that turn measured device values
    // into the profile's input; returns the gain.
    double conversionInputs(const Target& target, double factors[3]) const;
    // Device values to L*a*b* through the active image-to-Lab conversion; null without one.
    std::unique_ptr<PatchLabConversion> makeLabConversion(const Target& target) const;
    // Calls visit for every grid cell whose patch is measured (not "I"), its sample quad
    // computed, rows outer.
    void forEachPatchCell(PatchGridIF* grid, const TargetIF* target,
                          const std::function<void(int column, int row)>& visit) const;
    // The code of the check of the TIFF's greys (0: taken).
    int extractFilmCurve(const QuickProfileInput& input);
    // The film values at the linear knots (the first 0, the last 1, both kept) of the natural
    // spline that takes the photograph's pixels, through the white factors, closest to the
    // TIFF's patch means over every measured patch and channel, each mean taken over the curve
    // of the pixels as Capture One applies it. Empty when the patches do not fix them or they do
    // not rise.
    std::vector<double> fittedFilmValues(const std::vector<double>& knots);
    void installQuickProfile(const uint8_t* bytes, uint32_t size, float mean);

    bool gridMovable = false;
    bool gridVisible = true;
    bool lightnessControlVisible = false;
    bool greenDeltaColorsEnabled = false;
    bool yellowDeltaColorsEnabled = false;
    bool redDeltaColorsEnabled = false;
    bool deltaColorsEnabled = false;
    double deltaColorsLimitForShow = -1.0;
    bool measurementEnabled = false;
    bool draggingHandle = false;
    int draggedHandle = -1;
    QPoint lastMousePos;
    // The press position and how far the handle has moved since: a drag moves the handle by the
    // whole movement rounded once, so steps smaller than one image pixel add up.
    QPoint dragStartMousePos;
    QPoint dragMoved;
    QMap<double, int> deltaEHistogram;
    zv_ReportStatistics reportStatistics_;
    kRYN_ColorWorldIF::eRenderingIntent renderingIntentToLab = kRYN_ColorWorldIF::eRenderingIntent(3);
    std::unique_ptr<kRYN_ColorMatchIF> imageToLabAbsolute;
    std::unique_ptr<kRYN_ColorMatchIF> imageToLabRelative;
    std::unique_ptr<kRYN_ColorMatchIF> labToDisplay;
    QPixmap lightningIcon;
    QPixmap reflectionIcon;
    double maxThirdValue = 0.0;
    qint16 maxThirdChannel = 0;
    // The code of the last check of a Capture One TIFF's greys on the grid (0: none refused).
    int c1TifGreysRefusal_ = 0;
};
