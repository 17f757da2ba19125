#pragma once

#include <QString>

// The chart image item as the facade drives it: the one item that shows the current job's shot.
// The item registers itself with the facade (VelmorixQt::setImageItem) and unregisters before
// it is destroyed. GUI thread only.
class zv_ShotViewIF {
public:
    virtual ~zv_ShotViewIF() = default;

    // The path of the shot on display; empty when none.
    virtual QString shot() const = 0;
    // Shows a dropped shot: the bound job loads it in the background.
    virtual void setShot(const QString& path) = 0;
    // Shows a shot during grid placement and quality control, lit as the illuminant mode says
    // (1 5000 K, 2 3000 K, 3 6500 K).
    virtual void loadShot(const QString& path, int illuminantMode) = 0;

    // The grid and profiling side of the item; a view that shows shots only ignores them.
    // Binds the item to the job of that display name; an empty name unbinds it.
    virtual void setJobByName(const QString&) {}
    // Forgets what the item knew of the shots; the rotations found stay when told so.
    virtual void resetShotState(bool) {}
    // Shows the photo in its own colour space: the chart file's profile or the embedded one.
    virtual void applyChartImageProfile() {}
    // Loads the Capture One TIFF of the bound job's shot, from which its film curve is read.
    virtual void setC1TifPath(const QString&) {}
    virtual void setGridMovable(bool) {}
    // The grid drawn over the photo or hidden from it.
    virtual void setGridVisible(bool) {}
    virtual void setLightnessControlVisible(bool) {}
    // 1 relative colorimetric, 3 absolute colorimetric.
    virtual void setRenderingIntentToLab(int) {}
    // The colour-difference limits of the preferences changed.
    virtual void catchDeltaEThresholdsChanged() {}
};
