#pragma once

// Figures the builders hand back. The look-up-table builder writes the mean and maximum CIE76
// difference of its final fit into values[0] and values[1]; the matrix builder copies the
// optimiser's seven-value statistics block of its last run.
struct BuildResults {
    float values[7];
};
