#pragma once

#include "ColourFixtures.h"
#include "RawImage.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QQuickPaintedItem>

#include <lcms2.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

// Stands in for the chart image item: the item the image items paint for, counting how often
// they ask it to repaint.
class TestHost : public QQuickPaintedItem {
public:
    void paint(QPainter*) override {}
};

// Paints an item as its host would, into an image of the item's size.
template <class Item>
QImage paintedImage(Item& item) {
    QImage image(int(item.width()), int(item.height()), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

// A pixmap whose every pixel has its own colour, from the pixel's position.
inline QColor distinctColour(int x, int y) {
    return QColor(40 + 50 * x, 200 - 60 * y, 30 + 20 * x + 70 * y);
}

inline QPixmap distinctPixmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, distinctColour(x, y).rgb());
    return QPixmap::fromImage(image);
}

// A 16-bit RGB raw image of the same size whose samples name their pixel and channel.
inline std::unique_ptr<RawImage> distinctRaw(int width, int height) {
    std::unique_ptr<RawImage> raw(RawImage::create(width, height, 3, 16, "", "", "", 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                raw->setSample16(x, y, c, uint16_t(1000 + 9000 * x + 20000 * y + 3000 * c));
    return raw;
}

using colourtest::savedAndClosed;

// Little CMS's sRGB profile written to `path`, for an item's default RGB profile: the working
// space the program takes without its own, and so the display of a screen without a profile
// (offscreen there is none). Empty when it cannot be written.
inline QString writtenSRGBProfile(const QString& path) {
    QFile file(path);
    const QByteArray bytes = savedAndClosed(cmsCreate_sRGBProfile());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// A wide-gamut RGB profile with gamma 2.2 and a D65 white: unlike sRGB in every respect.
inline QByteArray wideGamutProfileBytes() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    return savedAndClosed(profile);
}

// A raw image of another kind than RawImage: a 2 x 2 RGB 8-bit image of zeros.
class ForeignRaw : public RawImageIF {
public:
    bool init(int, int, uint16_t, uint16_t, const char*, const char*, const char*, int,
              int) override {
        return false;
    }
    bool release() override { return false; }
    void setSamples(const uint8_t*) override {}
    void setSamples(const uint16_t*) override {}
    void setSamples(const float*) override {}
    uint8_t* pixel8(int, int) override { return samples_; }
    const uint8_t* pixel8(int, int) const override { return samples_; }
    uint8_t sample8(int, int, int) const override { return 0; }
    uint8_t sample8At(size_t) const override { return 0; }
    uint16_t* pixel16(int, int) override { return nullptr; }
    const uint16_t* pixel16(int, int) const override { return nullptr; }
    uint16_t sample16(int, int, int) const override { return 0; }
    uint16_t sample16At(size_t) const override { return 0; }
    float* pixelFloat(int, int) override { return nullptr; }
    const float* pixelFloat(int, int) const override { return nullptr; }
    float sampleFloat(int, int, int) const override { return 0.0f; }
    float sampleFloatAt(size_t) const override { return 0.0f; }
    uint8_t* row8(int) override { return samples_; }
    const uint8_t* row8(int) const override { return samples_; }
    uint16_t* row16(int) override { return nullptr; }
    const uint16_t* row16(int) const override { return nullptr; }
    float* rowFloat(int) override { return nullptr; }
    const float* rowFloat(int) const override { return nullptr; }
    uint8_t sampleHighByte(int, int, int) const override { return 0; }
    void setSampleFloat(int, int, int, float) override {}
    void setSample16(int, int, int, uint16_t) override {}
    void setSample8(int, int, int, uint8_t) override {}
    const char* infoText() override { return ""; }
    int sampleType() const override { return 1; }
    int fullWidth() const override { return 2; }
    int fullHeight() const override { return 2; }
    int width() const override { return 2; }
    int height() const override { return 2; }
    uint16_t channels() const override { return 3; }
    int bitsPerSample() const override { return 8; }
    int bytesPerSample() const override { return 1; }
    size_t bytesPerRow() const override { return 6; }
    const char* make() const override { return ""; }
    const char* model() const override { return ""; }
    const char* uniqueCameraModel() const override { return ""; }
    bool stretchToFullRange(bool) override { return false; }
    bool scaleChannels(const double*, int) override { return false; }
    bool channelMinMax(int*, int*, int) const override { return false; }

private:
    uint8_t samples_[12] = {};
};
