/*
 * Releases the heap tables of profile records but not the records themselves. Pointers are set to
 * null after their blocks are freed, so a record can be filled again afterwards.
 */
#include "ProfileData.h"

#include "EngineMemory.h"

namespace {

void freeTables(uint16_t**& tables) {
    if (!tables)
        return;
    // The walk stops at a null entry, so each table array must end with one.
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
