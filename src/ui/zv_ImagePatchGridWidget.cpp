/*
 * Holds the display options of the patch grid and the colour conversions behind its statistics.
 * Options that only change the drawing ask for a repaint, whereas a new profile, intent, colour
 * factor or temperature also has the statistics computed again. Setting the job makes the
 * conversion from Lab to the display, and setting the image profile makes the two from image to
 * Lab, of which the rendering intent picks one. Overrides of setters let the base class take the
 * new value first and then work from its state.
 */
#include "zv_ImagePatchGridWidget.h"

#include "PatchGrid.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorMatchIF.h"
#include "kRYN_ColorProfileIF.h"
#include "zv_JobIF.h"

#include <cmath>

zv_ImagePatchGridWidget::zv_ImagePatchGridWidget(QQuickItem* parent) : zv_ImageWidget(parent) {
    // Pictures of the program's resources; without them (loadVelmorixAssets not called) the marks
    // are drawn without icons.
    setMarkIcons(QPixmap(QStringLiteral(":/assets/icon-lightning2x.png")),
                 QPixmap(QStringLiteral(":/assets/icon-reflection.png")));
}

zv_ImagePatchGridWidget::~zv_ImagePatchGridWidget() = default;

// Asked of the job at each use and not stored, so a change of job or grid leaves no old pointer
// here. Callers must expect null.
PatchGrid* zv_ImagePatchGridWidget::currentGrid() const {
    return job() ? job()->getCurrentPatchGrid() : nullptr;
}

bool zv_ImagePatchGridWidget::isMaskExtended() const {
    const PatchGrid* grid = currentGrid();
    return grid && grid->isStageTwo();
}

// Intent 3 takes the absolute conversion and every other intent the relative one. Null as long as
// the one chosen has not been made.
kRYN_ColorMatchIF* zv_ImagePatchGridWidget::activeImageToLab() const {
    return renderingIntentToLab == 3 ? imageToLabAbsolute.get() : imageToLabRelative.get();
}

void zv_ImagePatchGridWidget::setGridMovable(bool input) {
    if (input == gridMovable)
        return;
    gridMovable = input;
    requestRepaint();
}

void zv_ImagePatchGridWidget::setGridVisible(bool input) {
    if (input == gridVisible)
        return;
    gridVisible = input;
    requestRepaint();
}

void zv_ImagePatchGridWidget::setLightnessControlVisible(bool input) {
    if (input == lightnessControlVisible)
        return;
    lightnessControlVisible = input;
    requestRepaint();
}

// The stage is kept in the job's grid, not in the item, so without a grid the call has no effect.
// Leaving stage two also resets the selection and updates the handles; the repaint is requested
// even when the stage was already right.
void zv_ImagePatchGridWidget::setMaskExtended(bool input) {
    PatchGrid* grid = currentGrid();
    if (!grid)
        return;
    if (grid->isStageTwo() != input) {
        if (input) {
            grid->setStageTwo();
        } else {
            grid->resetSelection();
            grid->updateHandles(-1);
        }
    }
    requestRepaint();
}

void zv_ImagePatchGridWidget::setGreenDeltaColorsEnabled(bool input) {
    if (input == greenDeltaColorsEnabled)
        return;
    greenDeltaColorsEnabled = input;
    // The common flag is true while at least one group is on: switching green off with yellow
    // still on leaves it true.
    deltaColorsEnabled = greenDeltaColorsEnabled || yellowDeltaColorsEnabled || redDeltaColorsEnabled;
    requestRepaint();
}

void zv_ImagePatchGridWidget::setYellowDeltaColorsEnabled(bool input) {
    if (input == yellowDeltaColorsEnabled)
        return;
    yellowDeltaColorsEnabled = input;
    deltaColorsEnabled = greenDeltaColorsEnabled || yellowDeltaColorsEnabled || redDeltaColorsEnabled;
    requestRepaint();
}

void zv_ImagePatchGridWidget::setRedDeltaColorsEnabled(bool input) {
    if (input == redDeltaColorsEnabled)
        return;
    redDeltaColorsEnabled = input;
    deltaColorsEnabled = greenDeltaColorsEnabled || yellowDeltaColorsEnabled || redDeltaColorsEnabled;
    requestRepaint();
}

// Compares with the common flag, not with each group: with only green on, passing true returns
// early and leaves yellow and red off, while passing false switches all three off.
void zv_ImagePatchGridWidget::setDeltaColorsEnabled(bool input) {
    if (input == deltaColorsEnabled)
        return;
    greenDeltaColorsEnabled = yellowDeltaColorsEnabled = redDeltaColorsEnabled = input;
    deltaColorsEnabled = input;
    requestRepaint();
}

void zv_ImagePatchGridWidget::setDeltaColorsLimitForShow(double input) {
    // NaN compares unequal to everything, the stored NaN included: it always changes the limit.
    if (input == deltaColorsLimitForShow)
        return;
    deltaColorsLimitForShow = input;
    // A new limit switches every group on, even those switched off before; passing the present
    // limit again leaves the groups alone.
    greenDeltaColorsEnabled = yellowDeltaColorsEnabled = redDeltaColorsEnabled = true;
    deltaColorsEnabled = true;
    requestRepaint();
}

void zv_ImagePatchGridWidget::setMeasurementEnabled(bool input) {
    if (input == measurementEnabled)
        return;
    measurementEnabled = input;
    // Switching off requests no repaint, so the picture stays as drawn until something else asks
    // for one.
    if (input)
        requestRepaint();
}

void zv_ImagePatchGridWidget::setFitPending() {
    zv_ImageWidget::setFitPending();
    // -1 stands for no handle, as in handleAt.
    draggedHandle = -1;
}

void zv_ImagePatchGridWidget::setJob(zv_JobIF* job) {
    zv_ImageWidget::setJob(job);
    maxThirdValue = 0.0;
    maxThirdChannel = 0;
    // Dropped before the early returns, so when a profile cannot be opened there is no conversion,
    // rather than the one made for the previous job.
    labToDisplay.reset();
    std::unique_ptr<kRYN_ColorProfileIF> lab(kRYN_openGenericLabProfile());
    if (!lab || !lab->isValid())
        return;
    const std::unique_ptr<kRYN_ColorProfileIF> display = openDisplayProfile();
    if (!display)
        return;
    labToDisplay.reset(kRYN_createColorMatch(lab.get(), display.get(), 1));
}

void zv_ImagePatchGridWidget::setImageProfile(kRYN_ColorProfileIF* imageProfile) {
    zv_ImageWidget::setImageProfile(imageProfile);
    // The parameter hides the accessor of the same name, hence `this->`. The conversions are made
    // from the profile the base class now holds.
    if (this->imageProfile()) {
        std::unique_ptr<kRYN_ColorProfileIF> lab(kRYN_openGenericLabProfile());
        if (lab && lab->isValid()) {
            // Both are made at once, so that a later change of intent only has to choose between
            // them and opens no profile.
            imageToLabAbsolute.reset(kRYN_createColorMatch(this->imageProfile(), lab.get(), 3));
            imageToLabRelative.reset(kRYN_createColorMatch(this->imageProfile(), lab.get(), 1));
        }
    }
    if (activeImageToLab()) {
        updateStatistics();
        requestRepaint();
    }
}

// The conversions go first, so the statistics computed next find none and come out as a reset
// record; the base class clears its profile last. With neither conversion present the statistics
// and the repaint are skipped.
void zv_ImagePatchGridWidget::clearImageProfile() {
    if (imageToLabAbsolute || imageToLabRelative) {
        imageToLabAbsolute.reset();
        imageToLabRelative.reset();
        updateStatistics();
        requestRepaint();
    }
    zv_ImageWidget::clearImageProfile();
}

void zv_ImagePatchGridWidget::setRenderingIntentToLab(
    kRYN_ColorWorldIF::eRenderingIntent renderingIntent) {
    if (renderingIntent == renderingIntentToLab)
        return;
    // No conversion is made here: going from 3 to 1 makes activeImageToLab return the relative
    // one, and the statistics must follow.
    renderingIntentToLab = renderingIntent;
    updateStatistics();
    requestRepaint();
}

void zv_ImagePatchGridWidget::setPixmap(const QPixmap* pixmap, const RawImageIF* rawChartImage,
                                        const QPixmap* prettyPixmap) {
    // Has to come before the grid is resized, since shownPixmapSize is to give the size of the new
    // pixmap.
    zv_ImageWidget::setPixmap(pixmap, rawChartImage, prettyPixmap);
    // The grid lies on the photograph as shown: at a quarter turn its width is the pixmap's
    // height.
    if (PatchGrid* grid = currentGrid())
        grid->setImageSize(shownPixmapSize());
    updateStatistics();
}

void zv_ImagePatchGridWidget::setImageRGBFactor(QVector<double> imageRGBFactor) {
    zv_ImageWidget::setImageRGBFactor(imageRGBFactor);
    // Without an active conversion there are no colour differences the factors could change.
    if (activeImageToLab()) {
        updateStatistics();
        requestRepaint();
    }
}

void zv_ImagePatchGridWidget::setTemperature(double temperature) {
    zv_ImageWidget::setTemperature(temperature);
    // Both conversions get the temperature, not just the active one, so that switching the intent
    // later does not bring back an older temperature.
    if (imageToLabAbsolute)
        imageToLabAbsolute->setSourceColorTemperature(temperature);
    if (imageToLabRelative)
        imageToLabRelative->setSourceColorTemperature(temperature);
    if (activeImageToLab()) {
        updateStatistics();
        requestRepaint();
    }
}
