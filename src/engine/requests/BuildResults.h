#pragma once

#include <cstdint>

// Figures the builders hand back. The look-up-table builder writes the mean and maximum CIE76
// difference of its final fit into values[0] and values[1]; the matrix builder copies the
// optimiser's seven-value statistics block of its last run.
struct BuildResults {
    float values[7];
    // Set by ComputeProfile when a look-up-table profile was asked and a matrix profile built
    // instead: the records asked from and their distinct colours, too few for a table. Both 0
    // when the kind asked was built.
    int32_t tableRefusedRecords;
    int32_t tableRefusedColours;
};
