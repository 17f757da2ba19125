#pragma once

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <vector>

// Finds the patch field of a colour chart on a 32-bit RGB rendering of a chart photograph,
// knowing nothing of the chart beyond its rows and columns of patches: patches are uniform,
// saturated or light areas of patch shape separated by a darker, unsaturated gutter.
//
// pixels: width x height words in the layout of Qt's RGB32 images (blue in bits 0-7, green
// 8-15, red 16-23), rows without padding; bytesPerPixel is ignored (always four bytes). The
// pixels are white-balanced in place and their alpha byte becomes 0. rows and columns are the
// chart's counts of patch rows and columns.
//
// Returns 0 with the corners in x[i], y[i] as fractions of width and height in the order
// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, or -1 with the corners untouched when
// nothing chart-like was found: fewer than two patch candidates, an all-black image, corners
// that are not finite numbers (parallel edges), or a bad argument. Corners found through the
// fitted grid may lie outside 0..1; the caller decides whether to clamp. Re-entrant; throws
// nothing.
int detectChartCorners(unsigned char* pixels, int width, int height, double x[4], double y[4],
                       int bytesPerPixel, int rows, int columns);

// The detector behind detectChartCorners; one object serves one detection.
class ChartDetector {
public:
    // One horizontal stretch of similar colour within one image row.
    struct Run {
        float mean[3] = {0.0f, 0.0f, 0.0f};
        float hue = 0.0f;
        float saturation = 0.0f;
        float lightness = 0.0f;
        int firstX = 0;
        int lastX = 0;
    };

    // A patch-shaped area grown downward from a seed run.
    struct Candidate {
        bool valid = false;
        int size = 0;
        float centreX = 0.0f;
        float centreY = 0.0f;
        float linkX = -1.0f;
        float linkY = -1.0f;
        int right = -1;
        float rightAngle = 0.0f;
        int down = -1;
        float downAngle = 0.0f;
        std::vector<int> rows;
        std::vector<Run> runs;
    };

    // Corners in image pixels, in the order top-left, top-right, bottom-left, bottom-right.
    struct Corners {
        QPointF point[4];
    };

    // Keeps the pixels (not owned; they must outlive the detector) and white-balances them.
    // The image rows are split into runs on up to `threads` threads (0: one per core; at most
    // 8, and one per 256 K pixels); the result does not depend on the count.
    ChartDetector(int width, int height, unsigned char* pixels, int threads = 0);

    // The whole detection; 0 with corners as fractions of the image size, or -1.
    int detect(int rows, int columns, double x[4], double y[4]);

    // CIE94 difference of two RGB colours on 0..255. Each component times 257 is rounded to an
    // integer before the conversion (running means are fractional), then taken as 16-bit RGB
    // with gamma 2.2 to XYZ and to L*a*b* under D50. The L*a*b* of recent inputs are kept, so
    // a colour met again costs no conversion; results are those of converting every time.
    float colourDistance(const float a[3], const float b[3]) const;

    // Patch-shaped areas kept for the lattice by the last detect().
    int candidateCount() const { return int(candidates_.size()); }

private:
    struct Group {
        int count = 0;
        int referenceSize = 0;
        int meanSize = 0;
        std::vector<int> members;
    };

    // Lattice cell of every candidate within its set of linked candidates, named by the
    // set's first member; largest names the set with the most members.
    struct Lattice {
        std::vector<int> component;
        std::vector<QPoint> cell;
        int largest = -1;
    };

    // The L*a*b* of one 16-bit RGB input; key ~0 marks an empty slot.
    struct LabEntry {
        uint64_t key = ~uint64_t(0);
        float lab[3];
    };
    using LabCache = std::vector<LabEntry>;

    void whiteBalance();
    void findAllRowRuns();
    void findRowRuns(int row, LabCache& cache);
    float colourDistance(const float a[3], const float b[3], LabCache& cache) const;
    bool growCandidate(int row, int x, float threshold, Candidate* grown) const;
    bool isPatchShaped(const Candidate& candidate) const;
    void consumeRuns(const Candidate& candidate);
    void groupBySize();
    bool markerCorners(Corners* corners) const;
    void linkNeighbours(int start);
    void latticeVectors();
    void minLinkSpacing();
    int chainCells(int start, bool rightward, int limit);
    int chainEnd(int start, bool rightward) const;
    bool fitGrid(int rows, int columns, Corners* corners);
    Lattice linkedCells() const;
    bool latticeCornerCentres(const Lattice& lattice, int rows, int columns, QPointF centres[4],
                              QPoint* firstCell) const;
    bool projectCell(const Lattice& lattice, int component, const QPointF& cellPoint,
                     QPointF* point) const;
    static int linkCells(const Candidate& from, const Candidate& to, float spacing);
    void chooseCorners(Corners* corners) const;
    int chainCorners(int start, int rows, int columns, Corners* corners);
    void extrapolateCorners(int foundCells, Corners* corners) const;
    QPointF cornerPointOf(const Candidate& candidate, int corner) const;
    float gutterMargin(const Candidate& candidate) const;
    bool findMarkerPatch(float hue, int corner, QPointF* point) const;
    int candidateAt(const QPointF& point) const;
    int startCandidate() const;
    uint32_t pixel(int x, int y) const;
    static const float* labOf(const float rgb[3], LabCache& cache);

    unsigned char* pixels_;
    int width_;
    int height_;
    int threads_;
    std::vector<std::vector<Run>> rowCells_;
    std::vector<Candidate> candidates_;
    float balance_[3] = {1.0f, 1.0f, 1.0f};
    float shapeTolerance_ = 1.25f;
    bool balanced_ = false;
    // Lattice directions of this detection, found once from the candidate centres.
    QPointF rightVector_;
    QPointF downVector_;
    float latticeRightAngle_ = 0.0f;
    float latticeDownAngle_ = 0.0f;
    float dxMin_ = 9999.0f;
    float dyMin_ = 9999.0f;
    mutable LabCache labCache_;
};
