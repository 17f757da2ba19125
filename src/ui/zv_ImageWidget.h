#pragma once

#include "QckWidget.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QString>
#include <QTransform>
#include <QVector>

#include <memory>

class RawImageIF;
class Target;
class kRYN_BezierLut;
class kRYN_ColorImageIF;
class kRYN_ColorMatchIF;
class kRYN_ColorProfileIF;
class kRYN_Spline1;
class zv_JobIF;

// One chart photograph shown rotated in 90-degree steps, scaled between 0.05 and 4.0, panned by
// the mouse and converted through colour transforms (image profile to display, to the RGB working
// space, or the job's quick profile); also the colour picker. It paints into its host item's
// painter (QckWidget). GUI thread only; the mutex guards the pixmaps, raw images and display
// images against the readers of pixmapSize.
class zv_ImageWidget : public QckWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.05;
    static constexpr double kMaxScale = 4.0;

    explicit zv_ImageWidget(QQuickItem* parent = nullptr);
    ~zv_ImageWidget() override;

    virtual void setFitPending();
    void paint(QPainter* painter) override;

    QString defaultRGBProfilePath() const { return defaultRGBProfilePath_; }
    kRYN_ColorProfileIF* imageProfile() const { return imageProfile_.get(); }
    kRYN_ColorMatchIF* displayMatch() const { return displayMatch_.get(); }
    // The three factors when exactly three are held, else null.
    const double* imageRGBFactorData() const;
    // (-1, -1) without a pixmap.
    QSize pixmapSize() const;
    // The pixmap's size as shown, turned by the view's angle; (-1, -1) without a pixmap.
    QSize shownPixmapSize() const;
    QPointF imageToWidget(const QPoint& p) const;
    double imageToWidgetX(int x) const;
    double imageToWidgetY(int y) const;
    // From the unrotated pixmap to the displayed, rotated image; with toRawImage, from the Capture
    // One TIFF to the rotated photograph. Identity when there is nothing to map.
    QTransform rotationTransform(bool toRawImage) const;
    // The display image through `match`: from `pixels` (by default the display raw image) when
    // there are any (with the factors, film curves, curve value a and scale b), else the display
    // image itself. The curves are only read.
    QImage colourManagedImage(kRYN_ColorMatchIF* match, const double* channelFactors,
                              const kRYN_BezierLut* filmCurveBezier,
                              const kRYN_Spline1* filmCurveSpline, double a, double b,
                              RawImageIF* pixels = nullptr);
    // A device colour (values on the 16-bit scale) as the photograph shows it: through the
    // image profile's display conversion, else the quick profile's; invalid without either.
    QColor shownColour(const double* deviceValues, int channels);
    QImage grabImage(const QPoint& widgetCentre, const QSize& size);
    // Three means in 0..1 over the (2r + 1)^2 square around a widget position, border pixels
    // repeated; empty outside the image.
    QVector<double> pickColor(const QPoint& widgetPos, int radius);
    // Clamps to 0.05..4.0 and ignores values that are not finite; true when the scale changed.
    bool setScale(double scale, bool keepCentre);
    double fitScale() const;

    double scale() const { return scale_; }
    int rotationAngle() const { return rotationAngle_; }
    int imageOffsetX() const { return imageOffsetX_; }
    int imageOffsetY() const { return imageOffsetY_; }
    zv_JobIF* job() const { return job_; }
    QImage displayImage() const;
    const RawImageIF* displayRawImage() const { return displayRawImage_.get(); }

    void setDisplayChannelFactor(int i, double factor);
    void clearDisplayChannelFactors();
    void resetDisplayGain();
    double displayChannelFactor(int i) const { return displayChannelFactors_[i]; }
    double displayGain() const { return displayGain_; }
    bool isQuickProfileStale() const { return quickProfileStale_; }
    double quickProfileMeanDeltaE() const { return quickProfileMeanDeltaE_; }

signals:
    void signalFileDropped(QString path);
    // The scale changed, by zooming or by fitting a new photo (which may paint on the scene
    // graph's thread: receivers on the GUI thread connect queued).
    void scaleChanged();

public slots:
    void setDefaultRGBProfilePath(QString path);
    void setImageMovable(bool input);
    virtual void clearImageProfile();
    virtual void setImageProfile(kRYN_ColorProfileIF* imageProfile);
    virtual void setJob(zv_JobIF* job);
    virtual void setPixmap(const QPixmap* pixmap, const RawImageIF* rawChartImage,
                           const QPixmap* prettyPixmap);
    void setPixmap(const QPixmap* pixmap, const RawImageIF* rawChartImage);
    void setPixmap(const QPixmap* pixmap);
    void setRotateCCW();
    void setRotateCW();
    void setRotationAngle(int newAngle);
    void setIncZoom();
    void setDecZoom();
    void setScaleFactor(double newScaleFactor);
    virtual void setImageRGBFactor(QVector<double> imageRGBFactor);
    virtual void setTemperature(double temperature);

protected:
    // The device colour space of a channel count: 4 'CMYK', 5 to 15 '5CLR' to 'FCLR', else
    // 'RGB '.
    static quint32 colorSpaceOfChannels(int channels);

    virtual void paintImage(QPainter* painter, bool fitted);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    Target* currentTarget() const;
    // The screen's profile, else (a screen without one) the default RGB profile; the caller owns
    // it. Null when neither opens.
    std::unique_ptr<kRYN_ColorProfileIF> openDisplayProfile() const;
    // The factors and gain of the curve-and-factor conversion, as painting chooses them.
    const double* conversionFactors() const;
    double conversionGain() const;
    // Drops the quick matches and their images and marks the quick profile stale (mean 10.0).
    void resetQuickProfile();
    void markQuickProfileStale() { quickProfileStale_ = true; }
    void rebuildDisplayImages();
    // Installs the quick profile's conversions; the item owns them.
    void installQuickMatches(std::unique_ptr<kRYN_ColorMatchIF> workingSpace,
                             std::unique_ptr<kRYN_ColorMatchIF> display, double meanDeltaE);
    void clearQuickProfileStale() { quickProfileStale_ = false; }
    bool hasQuickDisplayMatch() const { return quickDisplayMatch_ != nullptr; }

private:
    // Device pixels of `source` through `match` into the 32-bit `result` of the same size, with
    // the factors, film curves, curve value a and scale b of colourManagedImage.
    bool matchDeviceImage(kRYN_ColorMatchIF* match, const kRYN_ColorImageIF* source, QImage& result,
                          const double* channelFactors, const kRYN_BezierLut* filmCurveBezier,
                          const kRYN_Spline1* filmCurveSpline, double a, double b) const;
    QImage convertForShow(kRYN_ColorMatchIF* match, QImage& cache, bool withCurves);
    // Whether the photograph goes through `match` as Capture One's TIFF of it: `match` is the
    // image profile's and the job judges it on the TIFF's values.
    bool showsCaptureOneTiff(const kRYN_ColorMatchIF* match) const;
    // The pixels of `source` under each pixel of a w x h display image, `back` mapping the
    // display (divided by the scale) to `source`.
    std::unique_ptr<RawImageIF> displayPixelsOf(const RawImageIF& source, const QTransform& back,
                                                int w, int h) const;
    const QImage& shownImage(bool withCurves);
    bool panAllowed() const;

    zv_JobIF* job_ = nullptr;
    bool imageMovable_ = false;
    bool fitPending_ = false;
    bool panning_ = false;
    int rotationAngle_ = 0;
    double scale_ = 1.0;
    mutable QMutex mutex_;
    std::unique_ptr<RawImageIF> rawImage_;
    std::unique_ptr<RawImageIF> displayRawImage_;
    // The job's Capture One TIFF under the display image, where the job is judged on its values.
    std::unique_ptr<RawImageIF> displayTiffImage_;
    std::unique_ptr<QPixmap> pixmap_;
    std::unique_ptr<QPixmap> prettyPixmap_;
    QImage displayImage_;
    QImage prettyDisplayImage_;
    QImage displayManagedImage_;
    QImage workingSpaceImage_;
    int imageOffsetX_ = 0;
    int imageOffsetY_ = 0;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    QString defaultRGBProfilePath_;
    std::unique_ptr<kRYN_ColorProfileIF> imageProfile_;
    QVector<double> imageRGBFactor_;
    std::unique_ptr<kRYN_ColorMatchIF> workingSpaceMatch_;
    std::unique_ptr<kRYN_ColorMatchIF> displayMatch_;
    double displayChannelFactors_[3] = {0.0, 0.0, 0.0};
    double displayGain_ = 1.0;
    QImage quickWorkingSpaceImage_;
    QImage quickDisplayImage_;
    std::unique_ptr<kRYN_ColorMatchIF> quickWorkingSpaceMatch_;
    std::unique_ptr<kRYN_ColorMatchIF> quickDisplayMatch_;
    bool quickProfileStale_ = false;
    double quickProfileMeanDeltaE_ = 10.0;
};
