#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QPixmap;
class QSize;
class QTransform;
class RawImageIF;
class TargetIF;

// The patch grid laid over a chart photograph: nine handles in image pixels (0 top-left corner,
// 1 top edge midpoint, 2 top-right corner, 3 right edge midpoint, 4 bottom-right corner,
// 5 bottom edge midpoint, 6 bottom-left corner, 7 left edge midpoint, 8 centre), each with a
// fixed flag, a two-stage selection state, and the measurement of one chart cell from an image.
// Handle indexes are 0..8 and sample-quad indexes 0..3; others are ignored by setters and read
// as (0, 0) or false. Nothing here throws except std::bad_alloc.
class PatchGridIF {
public:
    virtual ~PatchGridIF() = default;

    // Reads the patch-grid file (UTF-8, Latin-1 when the bytes are not UTF-8). An empty
    // imageName, a negative rotationAngle and a null pixmap skip the check of name, angle and
    // size. True only when every check passed; false when the file cannot be read, is larger
    // than 16 MB, or belongs to another image name, rotation or size (handles read before that
    // point stay set).
    virtual bool loadFromFile(const QString& path, const QString& imageName, int rotationAngle,
                              const QPixmap* pixmap) = 0;
    // Writes the patch-grid file in UTF-8 under a temporary name and renames it when complete;
    // with append, the old content comes first. False when it cannot be written, leaving any
    // old file as it was.
    virtual bool saveToFile(const QString& path, const QString& imageName, int rotationAngle,
                            bool append) = 0;
    // Corners 0, 2, 4, 6 to the image's corners; nothing else changes.
    virtual void resetCorners() = 0;
    // Recomputes the handles that follow handle `moved`; -1 recomputes all midpoints and the
    // centre whatever their flags.
    virtual void updateHandles(int moved) = 0;
    virtual void setGridSize(int rows, int columns) = 0;
    // Centre to the mean of the four midpoints unless it is fixed.
    virtual void updateCentre() = 0;
    // Stage one with the corners set and fixed, midpoints and centre following them.
    virtual void setCorners(const QPoint& topLeft, const QPoint& topRight, const QPoint& bottomLeft,
                            const QPoint& bottomRight) = 0;
    virtual const QPoint& handle(int i) const = 0;
    // A plain store; nothing follows.
    virtual void setHandle(int i, const QPoint& point) = 0;
    // Stores the point clamped into 0..imageWidth, 0..imageHeight.
    virtual void setHandleClamped(int i, QPoint point) = 0;
    virtual bool isNothingFixed() const = 0;
    virtual void clearFixed() = 0;
    virtual bool isFixed(int i) const = 0;
    virtual void setFixed(int i) = 0;
    // Stage one; the flags of midpoints and centre are cleared, the corners' flags stay.
    virtual void resetSelection() = 0;
    virtual void setStageTwo() = 0;
    virtual bool isStageOne() const = 0;
    virtual bool isStageTwo() const = 0;
    virtual void setImageSize(const QSize& size) = 0;
    // Copies size, rows, columns, handles, flags and stage from another PatchGrid; anything
    // else (null included) leaves this grid unchanged.
    virtual void copyFrom(PatchGridIF* other) = 0;
    virtual int rows() const = 0;
    virtual int columns() const = 0;
    virtual int imageWidth() const = 0;
    virtual int imageHeight() const = 0;
    // The point at column offset u and row offset v of the quarter spanned by a (top-left),
    // b (top-right), c (bottom-left) and d (bottom-right); a itself without rows or columns.
    virtual QPoint interpolate(const QPoint& a, const QPoint& b, const QPoint& c, const QPoint& d,
                               float u, float v) = 0;
    // Position of the cell-border node (x, y), x in 0..columns, y in 0..rows.
    virtual QPoint gridNode(unsigned x, unsigned y) = 0;
    // The cell shrunk by `size` toward the crossing of its diagonals, corners top-left,
    // top-right, bottom-right, bottom-left; becomes both the sample quad and the mapped quad.
    virtual void computeSampleQuad(int column, int row, double size) = 0;
    virtual void mapSampleQuad(const QTransform& transform) = 0;
    // Mean and noise (mean deviation over the channels) of the image's pixels inside the mapped
    // quad, on a 16-bit scale, into value set A (second false) or B of the target's patch at
    // (column, row); nothing without a patch or an image. Every row of the quad is scanned at
    // every sampleStep-th pixel; column 0 and row 0 of the image are not sampled. With no pixel
    // inside the image the means are NaN (unmeasured) and the noise 0.
    virtual void measurePatch(int column, int row, TargetIF* target, const RawImageIF* image,
                              bool second) = 0;
    // The same into value set C; without an image (or an empty one) set C reads 0.
    virtual void measurePatch3(int column, int row, TargetIF* target, const RawImageIF* image) = 0;
    // A pixel's value of channel c (16-bit scale) through the white factors and the film curve.
    using FilmCurve = std::function<double(int c, double sample)>;
    // The mean of film over the same pixels as set A, per channel up to the patch's value count,
    // into the patch's film values (NaN with no pixel inside the image); nothing without a patch
    // or for an empty image.
    virtual void measureFilmValues(int column, int row, TargetIF* target, const RawImageIF& image,
                                   const FilmCurve& film) = 0;
    virtual QPoint sampleQuadPoint(int i) = 0;
};
