/*
 * Supplies tests with a chart read from fixture files and with a job whose answers are plain
 * public fields. A test loads the chart, points the job at it and at a grid and images it owns,
 * and gives the job to an item. Calls from the item then return those fields or fixed neutral
 * answers, while chart reads and grid saves are recorded for the test to check.
 */
#pragma once

#include "PatchGrid.h"
#include "PatchIF.h"
#include "Target.h"
#include "kRYN_BezierLut.h"
#include "kRYN_ColorCurve.h"
#include "kRYN_Spline1.h"
#include "zv_Job.h"

#include <QFile>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

// Gives a null string when the file cannot be opened. The directory macro must be a string
// literal, as it is joined to the slash at compile time.
inline QString fixtureText(const char* name) {
    QFile file(QStringLiteral(VELMOR_FIXTURE_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A chart loaded as a job loads it; the holder deletes the patches the chart never does.
class LoadedChart {
public:
    LoadedChart() = default;
    ~LoadedChart() {
        // The walk ends at the first null patch. It runs while the chart still exists, since
        // members are destroyed after this body.
        for (int i = 0; target.patchAt(i); ++i)
            delete target.patchAt(i);
    }
    bool load(const QString& definition, const QString& reference, int rows, int columns) {
        // The reference is read twice, in modes 1 and 2, with the definition in between; the first
        // step that fails stops the rest.
        bool ok = target.loadReferenceFromISO12642(reference, 1) == TargetIF::Ok &&
                  target.loadDefFromISO12642(definition) == TargetIF::Ok &&
                  target.loadReferenceFromISO12642(reference, 2) == TargetIF::Ok;
        // The size is set even after a failed load, so callers must check the result.
        target.setRows(rows);
        target.setColumns(columns);
        return ok;
    }
    // The 24-patch chart of the fixtures, its reference with CONTROL codes.
    bool loadColorChecker() {
        return load(fixtureText("colorchecker24_definition.txt"),
                    fixtureText("colorchecker24_reference_lab.cgats"), 4, 6);
    }

    // The definition calls every patch "N": the bottom row becomes the white "GBW" and the
    // greys "GB", as the chart's reference names them.
    void markGreyRow() {
        // Needs the size set by load, as it finds the bottom row from it. In a 4 x 6 chart that is
        // row 3, with column 0 as the white.
        for (int column = 0; column < target.columns(); ++column) {
            PatchIF* patch = target.patch(unsigned(column), unsigned(target.rows() - 1));
            patch->setControl(column == 0 ? QStringLiteral("GBW") : QStringLiteral("GB"));
            patch->setType(2);
            patch->setPrimary(column == 0 ? 8 : 0);
        }
    }

    Target target;
};

// A job whose chart, grid and images the test sets; it records what the items ask of it.
class TestJob : public zv_Job {
public:
    TestJob() : zv_Job(QString(), QString()) {}

    Target* getCurrentTarget() override { return target; }
    PatchGrid* getCurrentPatchGrid() override { return grid; }
    int readChartDataFile(bool alternative) override {
        // Recorded before the callback runs, so the callback already finds this read in the list.
        reads.push_back(alternative);
        if (onRead)
            onRead(alternative);
        return 0;
    }
    bool savePatchGrid(int rotation) override {
        savedRotations.push_back(rotation);
        return true;
    }

    // A reference cannot be null, so an unset photo is answered with the empty image. The pointer
    // is looked up on each call, so a test may swap photos between steps.
    const RawImage& getChartRawImage() const override { return photo ? *photo : none_; }
    const RawImage& getLoadedC1TifRawImage() const override { return tiff ? *tiff : none_; }
    const RawImage& getC1TifRawImage() const override { return none_; }
    bool allChartImagesHaveTransferFunction() const override { return false; }
    bool areAllChartImagesRaw() const override { return true; }
    const kRYN_BezierLut* getFilmCurveBezier() const override { return nullptr; }
    const kRYN_Spline1* getFilmCurveSpline() const override { return filmCurveSpline; }
    QString getProfileBaseName() const override { return QStringLiteral("Test"); }
    bool fitsOnCaptureOneTiffValues() const override { return fitsOnTiff; }
    bool hasFilmCurve(const QString&) const override { return false; }
    bool saveFilmCurve(const kRYN_ColorCurve&, const QString&) override { return true; }
    // Follows the TIFF pointer: setting an image is enough to switch this on.
    bool readsFilmCurveFromC1Tif() const override { return tiff != nullptr; }
    int takeFilmCurveFromC1Tif(const std::vector<zv_C1TifGrey>&, const FilmValueFit&) override {
        return 0;
    }
    void setFilmCurveBezier(const kRYN_BezierLut&) override {}
    // The curve is dropped, so the getter keeps returning what the test set.
    void setFilmCurveSpline(const kRYN_Spline1&) override {}

    // These pointers are borrowed: the job deletes none of them, and the test must keep their
    // objects alive while the job is used.
    Target* target = nullptr;
    PatchGrid* grid = nullptr;
    const RawImage* photo = nullptr;
    const RawImage* tiff = nullptr;
    const kRYN_Spline1* filmCurveSpline = nullptr;
    bool fitsOnTiff = false;
    std::function<void(bool)> onRead;
    std::vector<bool> reads;
    std::vector<int> savedRotations;

private:
    // Lives as long as the job, which keeps the references handed out for unset images valid.
    RawImage none_;
};
