#pragma once

// The five colour-difference limits by which patches are classed: two for colour patches, three
// for neutral ones.
struct zv_DeltaEThresholds {
    double colorLower = 0.0;
    double colorUpper = 0.0;
    double neutralDeltaE = 0.0;
    double neutralLight = 0.0;
    double neutralChroma = 0.0;

    // The user's limits from the settings store.
    static zv_DeltaEThresholds fromSettings();
};
