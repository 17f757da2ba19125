#pragma once

#include "colorimetry/CieTables.h"

#include <cstdint>

// The engine's own spectral records: resampling to 10 and 5 nm and integration to XYZ and
// L*a*b* against the engine's 5 nm observer and illuminant tables (CieTables.h). Records that
// make no grid (a step of 0 or below, an end before the start, more than
// kSpectralRecordCapacity values) and table numbers outside the arrays leave the results at 0
// with a diagnostic on standard error. Nothing here throws.

constexpr int kSpectralRecordCapacity = 120;

// One spectrum: values at start, start + step, ... end (whole nm).
struct SpectralRecord {
    int32_t start;
    int32_t end;
    int32_t step;
    double values[kSpectralRecordCapacity];
};

// The number of values of a record, (end - start) / step + 1; 0 when the record makes no grid.
int SpectralRecordCount(const SpectralRecord& record);

// Copies the grid and the values of an engine table; a table of more values than a record holds
// gives an empty record (count 0).
void SpectralRecordFromTable(const EngineSpectralTable& table, SpectralRecord* record);

// Step 20 to 10 nm: the values stay at the even places, the mean of each neighbouring pair goes
// between them. Other steps, and results beyond the capacity, leave the record unchanged.
void SpectralRecordStep20To10Linear(SpectralRecord* record);
// The same from 10 to 5 nm.
void SpectralRecordStep10To5(SpectralRecord* record);
// Step 20 to 10 nm with the new values from a smooth curve through the old ones (values on 0 to
// 200). Returns 0, or the curve's error code (EngineResult::OutOfMemory); other steps and
// records whose result would not fit are left unchanged with 0.
int16_t SpectralRecordStep20To10Bezier(SpectralRecord* record);

// Widens the record to cover low to high on its own grid, repeating the first value below and
// the last above; unchanged when the result would not fit.
void SpectralRecordExtend(SpectralRecord* record, int32_t low, int32_t high);

// XYZ of an illuminant: sum(value x x-bar) / sum(x-bar), likewise Y and Z. `observers` is the
// engine's array of two observers (kEngineObserverTables), `observer` 0 or 1. Records of 20 nm
// are refined to 10 nm (smooth curve), of 10 nm to 5 nm; the sums run over the wavelengths all
// parties cover on the coarser grid; other step ratios give 0.
void IlluminantToXYZ(const SpectralRecord& illuminant, float XYZ[3],
                     const EngineObserverTable* observers, int observer);

// XYZ of a reflectance (0 to 100) under illuminant number `illuminant` of the `illuminantCount`
// tables: sum(value x illuminant / 100 x x-bar) / sum(x-bar), likewise Y and Z.
void ReflectanceToXYZ(const SpectralRecord& reflectance, float XYZ[3],
                      const EngineSpectralTable* illuminants, int illuminantCount, int illuminant,
                      const EngineObserverTable* observers, int observer);

// XYZ and L*a*b* of a reflectance (0 to 100) under an illuminant record: the illuminant is
// normalised to Y = 100, the white is the illuminant's XYZ at Y = 100. A reflectance that starts
// after the observer is first extended to the observer's range.
void SpectrumToLab(const SpectralRecord& reflectance, float XYZ[3], float Lab[3],
                   const SpectralRecord& illuminant, const EngineObserverTable* observers,
                   int observer);

// SpectrumToLab with the engine's "D50" table and observer "2".
void SpectrumToLabD50(const SpectralRecord& reflectance, float XYZ[3], float Lab[3]);
