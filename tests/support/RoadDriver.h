#pragma once

#include "Image.h"
#include "Target.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class PatchIF;

// One chart photograph driven along the road the screens will take: decode, chart found in one
// of four view rotations, grid placed and measured, and the CGATS files of the profiling run,
// through the interfaces the jobs and screens call. The driver owns the chart's patches. Its step
// times are the process's processor time (ProcessCpuClock).
class RoadDriver {
public:
    // Where one view rotation placed the grid and what it measured.
    struct Placement {
        int angle = 0;
        int detection = -1; // detectChartCorners' result
        // Lattice corners in raw-image pixels, in the grid's order: top-left, top-right,
        // bottom-left, bottom-right of the rotated view.
        QPointF corners[4];
        int measured = 0; // patches with three finite values
        double detectMilliseconds = 0.0;
        double measureMilliseconds = 0.0;
        float quickMean = -1.0f; // the quick profile's mean colour difference
        float quickMaximum = -1.0f;
        double quickMilliseconds = 0.0;
    };

    RoadDriver() = default;
    ~RoadDriver();
    RoadDriver(const RoadDriver&) = delete;
    RoadDriver& operator=(const RoadDriver&) = delete;

    // The job's three steps of a chart load (reference counted, definition, reference colours),
    // then the grid size of the chart.
    TargetIF::statusE loadChart(const QString& definition, const QString& reference, int rows,
                                int columns);
    // What the loading worker does: Image::loadImage with its progress and abort pair, then the
    // display pixmaps (progress ends at 0.99). abortAtFraction (when within 0..1) asks to stop
    // once progress reaches it.
    Image::imageLoadingE loadShot(const QString& path, double abortAtFraction = -1.0);
    // The image item's placement: the photograph reduced to about 500 pixels, turned by angle
    // (clockwise degrees), the corners detected there and the grid set on the rotated raw image;
    // then every patch measured into value set A of the target. As the image item does, corners
    // found at 0 or 90 degrees are kept for the shot and serve 180 or 270 degrees half turned.
    Placement placeAndMeasure(int angle);
    // The grid item's quick profile of the measured patches (device values of set A on 0..255,
    // without white factors as for a camera profile of raw shots; reference XYZ) into the
    // placement's quick figures; -1 when the engine built nothing.
    float quickProfile(Placement* placement);
    // The image item's orientation search: the grid placed, measured and judged by the quick
    // profile for 0, 90, 180 and 270 degrees; the first angle whose mean is below 10 wins, else
    // the photo stays unrotated (0). The grid is then placed and measured at that angle, which
    // is returned with its placement. Every tried placement goes into tried when it is not null.
    Placement findOrientation(std::vector<Placement>* tried = nullptr);
    // Target::saveForProfile of one shot, D50 and the 2 degree observer, no factors or curves.
    bool saveForProfile(const QString& referencePath, const QString& measurementPath);

    // Work run on the calling thread before each timed step (decode, pixmaps, every detection,
    // measurement and quick profile), outside its time: what the program does in between.
    void setBetweenSteps(std::function<void()> work) { betweenSteps_ = std::move(work); }

    Target& target() { return target_; }
    const Image& image() const { return image_; }
    const std::vector<double>& progress() const { return progress_; }
    double decodeMilliseconds() const { return decodeMilliseconds_; }
    double pixmapMilliseconds() const { return pixmapMilliseconds_; }

private:
    void measureGrid(Placement* placement);
    static void onProgress(void* context, double fraction);
    static bool onAbort(void* context);
    void betweenSteps() const {
        if (betweenSteps_)
            betweenSteps_();
    }

    Target target_;
    std::vector<PatchIF*> patches_;
    Image image_;
    std::vector<double> progress_;
    double abortAt_ = -1.0;
    // Detection result and normalised corners per view rotation modulo 180, for the shot.
    struct CachedCorners {
        int detection = -1;
        double x[4] = {0.0, 1.0, 0.0, 1.0};
        double y[4] = {0.0, 0.0, 1.0, 1.0};
    };
    std::map<int, CachedCorners> cornerCache_;
    double decodeMilliseconds_ = 0.0;
    double pixmapMilliseconds_ = 0.0;
    std::function<void()> betweenSteps_;
};
