/*
 * Frees the heap blocks held by a profile record and fills in its PCS scaling and one-entry gamma
 * curves. FreeProfileTables covers the whole record by way of the per-record functions, which
 * share one helper that finds the end of a table array by its null entry instead of a channel
 * count.
 */
#include "data/ProfileData.h"

#include "base/EngineMemory.h"
#include "base/ResultCodes.h"

namespace {

void freeTables(uint16_t**& tables) {
    if (!tables)
        return;
    for (uint16_t** table = tables; *table; ++table)
        EngineFree(*table);
    EngineFree(tables);
    tables = nullptr;
}

} // namespace

void FreeLutAtoBRecord(LutAtoBRecord* record) {
    freeTables(record->bCurves);
    freeTables(record->mCurves);
    freeTables(record->aCurves);
    EngineFree(record->grid);
    record->grid = nullptr;
}

void FreeLutTables(LutRecord* record) {
    freeTables(record->inputTables);
    freeTables(record->outputTables);
}

void FreeLutRecord(LutRecord* record) {
    freeTables(record->inputTables);
    freeTables(record->outputTables);
    EngineFree(record->grid);
    record->grid = nullptr;
}

void FreeProfileTables(ProfileData* data) {
    for (uint16_t*& table : data->trc) {
        EngineFree(table);
        table = nullptr;
    }
    for (LutAtoBRecord& record : data->lutAtoB)
        FreeLutAtoBRecord(&record);
    for (LutRecord& record : data->lut)
        FreeLutRecord(&record);
    EngineFree(data->targetText);
    data->targetText = nullptr;
}

void SetPcsScaling(ProfileData* data) {
    data->pcsScaling[0] = 96.422f / 65536.0f;
    // A 16-bit Y of 32768 becomes 32768 * 100 / 65536 = 50.
    data->pcsScaling[1] = 100.0f / 65536.0f;
    data->pcsScaling[2] = 82.521f / 65536.0f;
}

int16_t SetGammaCurves(ProfileData* data, uint16_t entry) {
    for (int c = 0; c < 3; ++c) {
        EngineFree(data->trc[c]);
        data->trc[c] = static_cast<uint16_t*>(EngineAlloc(sizeof(uint16_t)));
        // A failure at green leaves red with its new entry and blue with its earlier table.
        if (!data->trc[c])
            return EngineResult::OutOfMemory;
        data->trcCount[c] = 1;
        data->trc[c][0] = entry;
    }
    return EngineResult::Success;
}
