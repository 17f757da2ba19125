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
};
