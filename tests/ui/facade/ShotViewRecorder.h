#pragma once

#include "VelmorixQt.h"
#include "zv_JobIF.h"
#include "zv_ShotViewIF.h"

#include <QStringList>

#include <utility>
#include <vector>

// Stands in for the chart image item: it registers with the facade, hands a dropped shot to
// the current job as the item does (the job decodes it), and records what it is asked to show.
class ShotViewRecorder : public zv_ShotViewIF {
public:
    explicit ShotViewRecorder(VelmorixQt& facade) : facade_(facade) { facade_.setImageItem(this); }
    ~ShotViewRecorder() override {
        if (facade_.imageItem() == this)
            facade_.setImageItem(nullptr);
    }
    ShotViewRecorder(const ShotViewRecorder&) = delete;
    ShotViewRecorder& operator=(const ShotViewRecorder&) = delete;

    QString shot() const override { return shot_; }
    void setShot(const QString& path) override {
        shot_ = path;
        shown << path;
        if (zv_JobIF* job = facade_.getCurrentJob())
            job->setChartImagePath(path);
    }
    void loadShot(const QString& path, int illuminantMode) override {
        shot_ = path;
        loads.emplace_back(path, illuminantMode);
    }

    QStringList shown;
    std::vector<std::pair<QString, int>> loads;

private:
    VelmorixQt& facade_;
    QString shot_;
};
