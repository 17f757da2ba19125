#pragma once

#include "requests/BuildOptions.h"

#include <cstddef>
#include <cstdint>

// The targets of one profiling run, one entry per target in the order of the measurement file.
// The engine reads it as 32-bit words (BuildOptions::shotRecord): the entry count first and the
// patch counts at kShotRecordPatchesIndex. Value-initialise it (TargetTable table{}) so that the
// reserved bytes and unused entries are zero.
struct TargetTable {
    static constexpr int kMaxTargets = 64;
    static constexpr int kTextSize = 256; // at most 255 Latin-1 characters and a zero

    int32_t count;
    uint8_t reserved1[256];
    int32_t firstPatch[kMaxTargets]; // index of the target's first patch in the measurement file
    uint8_t reserved2[512];
    char vendor[kMaxTargets][kTextSize];
    char name[kMaxTargets][kTextSize];
    int32_t patches[kMaxTargets];
    int32_t pages[kMaxTargets];
    int32_t rows[kMaxTargets];
    int32_t columns[kMaxTargets];
};

static_assert(sizeof(TargetTable) == 34820, "the run hands the table on byte for byte");
static_assert(offsetof(TargetTable, patches) == kShotRecordPatchesIndex * sizeof(int32_t),
              "the engine reads the patch counts at kShotRecordPatchesIndex");
