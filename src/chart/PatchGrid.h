#pragma once

#include "PatchGridIF.h"

#include <QPoint>

class PatchIF;

// The one implementation of PatchGridIF. A new grid has image size -1 x -1, no rows or columns,
// every point at (0, 0), nothing fixed and stage one.
class PatchGrid : public PatchGridIF {
public:
    enum Stage { STAGEONE = 0, STAGETWO = 1 };

    PatchGrid() = default;
    PatchGrid(const PatchGrid& other) = default;
    PatchGrid& operator=(const PatchGrid& other) = default;

    bool loadFromFile(const QString& path, const QString& imageName, int rotationAngle,
                      const QPixmap* pixmap) override;
    // The same with the size checked against `imageSize`, and not checked when it is invalid.
    bool loadFromFile(const QString& path, const QString& imageName, int rotationAngle,
                      const QSize& imageSize);
    bool saveToFile(const QString& path, const QString& imageName, int rotationAngle,
                    bool append) override;
    void resetCorners() override;
    void updateHandles(int moved) override;
    void setGridSize(int rows, int columns) override;
    void updateCentre() override;
    void setCorners(const QPoint& topLeft, const QPoint& topRight, const QPoint& bottomLeft,
                    const QPoint& bottomRight) override;
    const QPoint& handle(int i) const override;
    void setHandle(int i, const QPoint& point) override;
    void setHandleClamped(int i, QPoint point) override;
    bool isNothingFixed() const override;
    void clearFixed() override;
    bool isFixed(int i) const override;
    void setFixed(int i) override;
    void resetSelection() override;
    void setStageTwo() override;
    bool isStageOne() const override;
    bool isStageTwo() const override;
    void setImageSize(const QSize& size) override;
    void copyFrom(PatchGridIF* other) override;
    int rows() const override { return rows_; }
    int columns() const override { return columns_; }
    int imageWidth() const override { return imageWidth_; }
    int imageHeight() const override { return imageHeight_; }
    QPoint interpolate(const QPoint& a, const QPoint& b, const QPoint& c, const QPoint& d, float u,
                       float v) override;
    QPoint gridNode(unsigned x, unsigned y) override;
    void computeSampleQuad(int column, int row, double size) override;
    void mapSampleQuad(const QTransform& transform) override;
    void measurePatch(int column, int row, TargetIF* target, const RawImageIF* image,
                      bool second) override;
    void measurePatch3(int column, int row, TargetIF* target, const RawImageIF* image) override;
    void measureFilmValues(int column, int row, TargetIF* target, const RawImageIF& image,
                           const FilmCurve& film) override;
    QPoint sampleQuadPoint(int i) override;

    // Horizontal step in pixels of the measurement scan; below 1 counts as 1.
    int sampleStep = 3;

private:
    enum class ValueSet { A, B, C };
    void measure(int column, int row, TargetIF* target, const RawImageIF& image, ValueSet set);
    // Calls visit(x, y) at every sampled pixel of the mapped quad; returns how many it visited.
    template <typename Visit> long long scanMappedQuad(const RawImageIF& image, Visit visit) const;
    QPoint midpoint(int i, int j) const;
    QPoint centre() const;

    int imageWidth_ = -1;
    int imageHeight_ = -1;
    int rows_ = 0;
    int columns_ = 0;
    QPoint handles_[9];
    bool fixed_[9] = {};
    QPoint sampleQuad_[4];
    QPoint mappedQuad_[4];
    int stage_ = STAGEONE;
};
