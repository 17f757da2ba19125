/*
 * Copies five limits from the zv_Settings singleton into a plain value, so later changes of the
 * settings do not reach a set already taken.
 */
#include "zv_DeltaEThresholds.h"

#include "zv_Settings.h"

zv_DeltaEThresholds zv_DeltaEThresholds::fromSettings() {
    const zv_Settings* settings = zv_Settings::instance();
    zv_DeltaEThresholds thresholds;
    thresholds.colorLower = settings->getColorDeltaEThresholdLower();
    thresholds.colorUpper = settings->getColorDeltaEThresholdUpper();
    thresholds.neutralDeltaE = settings->getNeutralDeltaEThreshold();
    thresholds.neutralLight = settings->getNeutralLightThreshold();
    thresholds.neutralChroma = settings->getNeutralChromaThreshold();
    return thresholds;
}
