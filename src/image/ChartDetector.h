#pragma once

#include <QPoint>
#include <QPointF>

#include <vector>

// Finds the patch field of a colour chart on a 32-bit RGB rendering of a chart photograph,
// knowing nothing of the chart beyond its rows and columns of patches: patches are uniform
// areas of patch shape, set on a lattice and separated from each other by a gutter.
//
// pixels: width x height words in the layout of Qt's RGB32 images (blue in bits 0-7, green
// 8-15, red 16-23), rows without padding; bytesPerPixel is ignored (always four bytes). The
// pixels are normalised in place (levels and white balance, below) and their alpha byte becomes
// 0. rows and columns are the chart's counts of patch rows and columns; the columns run along
// the view's horizontal, so a chart turned on its side is not found in a view that shows it so.
//
// Returns 0 with the corners in x[i], y[i] as fractions of width and height in the order
// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, or -1 with the corners untouched when
// no chart was found: no patch is light or colourful (dark greys alone), no lattice of patches
// spans the asked rows and columns, or a bad argument. A one-row or one-column chart may lack
// patches at one end, where it fades into its surround: its corners take in its whole count.
// Corners may lie outside 0..1; the caller decides whether to clamp. The result follows the
// view when it is turned by quarter turns, whatever its size. Re-entrant; throws nothing.
int detectChartCorners(unsigned char* pixels, int width, int height, double x[4], double y[4],
                       int bytesPerPixel, int rows, int columns);

// The detector behind detectChartCorners; one object serves one detection. On the normalised
// view it finds uniform areas of patch shape (flat against the view's own noise), grows a
// lattice from each area through its neighbours across and down, and fits a projective map to
// the chart's window of every lattice; the fit with the most patches, then the largest ones,
// gives the corners.
class ChartDetector {
public:
    // A uniform area of the view: its pixel count, centre, spread and mean colour.
    struct Blob {
        double area = 0.0;
        QPointF centre;
        double spread[3] = {0.0, 0.0, 0.0}; // covariance xx, yy, xy
        float colour[3] = {0.0f, 0.0f, 0.0f};
    };

    // Keeps the pixels (not owned; they must outlive the detector) and normalises them: black
    // and white at the 0.5 % and 99.5 % points of the lightness, the channels balanced so that
    // the bright part of the scene closest to neutral comes out grey.
    ChartDetector(int width, int height, unsigned char* pixels);

    // The whole detection; 0 with corners as fractions of the image size, or -1.
    int detect(int rows, int columns, double x[4], double y[4]);

    // Patch-shaped areas found by the last detect().
    int candidateCount() const { return int(blobs_.size()); }
    // The channel factors of the white balance (green 1).
    const double* balance() const { return balance_; }

private:
    // Patches placed on the lattice cells (column, row) of one fit.
    struct Lattice {
        std::vector<QPoint> cells;
        std::vector<int> blobs;
    };

    void normalise();
    void findBlobs();
    bool isPatchShaped(const Blob& blob) const;
    bool isLightOrColourful(const Blob& blob) const;
    int nearestBlob(const QPointF& point, double radius, double area,
                    const std::vector<int>& taken) const;
    bool basisAt(int seed, bool oneLine, QPointF* across, QPointF* down) const;
    Lattice growLattice(int seed, const QPointF& across, const QPointF& down) const;
    std::vector<Lattice> windows(Lattice lattice, const QPointF& across, const QPointF& down,
                                 int rows, int columns, size_t leastCells) const;
    int distinctColours(const Lattice& lattice) const;
    // Whether a one-line window fades into what lies past its last cell (along the columns, or
    // down the rows) rather than before its first: the end patch nearer in colour to its
    // surround.
    bool fadesPastLast(const Lattice& window, bool alongColumns) const;
    bool fitCorners(Lattice* lattice, int rows, int columns, QPointF corners[4],
                    double* residual) const;

    unsigned char* pixels_;
    int width_;
    int height_;
    bool flat_ = true;
    double balance_[3] = {1.0, 1.0, 1.0};
    // The balanced 8-bit levels stretched to 0 and 1.
    double black_ = 0.0;
    double range_ = 255.0;
    // Normalised channel planes (0..1), binned by bin_ x bin_ pixels of the view, and the
    // smallest colour step told from noise.
    int bin_ = 1;
    int workWidth_ = 0;
    int workHeight_ = 0;
    std::vector<float> plane_[3];
    float threshold_ = 0.0f;
    std::vector<Blob> blobs_;
    std::vector<int> byRow_; // blob indices sorted by centre y
    size_t maxCells_ = 0;    // growth bound of one lattice
};
