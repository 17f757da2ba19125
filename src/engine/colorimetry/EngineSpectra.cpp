/*
 * Computes XYZ and L*a*b* from sampled spectra by summing them against an illuminant and the
 * observer functions. Records and tables are first copied into one common form, coarse records are
 * refined by one halving of their step, and integrate then sums on a grid that the parties share.
 * SpectrumToLab first measures the illuminant itself, because that result scales the weights and
 * supplies the white for L*a*b*. The conversions clear their outputs before they start, so a
 * refused input leaves zeros.
 */
#include "colorimetry/EngineSpectra.h"

#include "base/EngineLog.h"
#include "colorimetry/ColourMaths.h"
#include "numerics/BezierCurve.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kObserverCount = 2;

// One party of an integration: values at start + i * step, i < count.
struct Samples {
    // The values are a copy of their own, which lets SpectrumToLab scale an illuminant without
    // touching the caller's record.
    int32_t start;
    int32_t step;
    int32_t count;
    std::vector<double> values;

    int32_t end() const { return start + (count - 1) * step; }
};

Samples fromRecord(const SpectralRecord& record) {
    // An unusable record has count 0 and becomes an empty Samples, which integrate refuses.
    const int count = SpectralRecordCount(record);
    return {record.start, record.step, count,
            std::vector<double>(record.values, record.values + count)};
}

Samples fromTable(const EngineSpectralTable& table) {
    // Both ends are included: 380 to 730 by 10 gives 36 values. The division needs a table step
    // other than zero.
    const int32_t count = (table.end - table.start) / table.step + 1;
    return {table.start, table.step, count,
            std::vector<double>(table.values, table.values + count)};
}

Samples observerFunction(const EngineObserverTable& table, int component) {
    Samples s{table.start, table.step, (table.end - table.start) / table.step + 1, {}};
    for (int i = 0; i < s.count; ++i) {
        s.values.push_back(table.triples[i][component]);
    }
    return s;
}

// Brings a 20 nm record to 10 nm (smooth curve) and a 10 nm record to 5 nm.
SpectralRecord refined(const SpectralRecord& record) {
    // Works on a copy, so the caller's record keeps its step. A record that cannot be halved, for
    // instance for lack of capacity, comes back unchanged.
    SpectralRecord copy = record;
    if (copy.step == 20) {
        SpectralRecordStep20To10Bezier(&copy);
    } else if (copy.step == 10) {
        SpectralRecordStep10To5(&copy);
    }
    return copy;
}

const EngineObserverTable* observerAt(const EngineObserverTable* observers, int observer,
                                      const char* function) {
    if (observers == nullptr || observer < 0 || observer >= kObserverCount) {
        EngineWarning("%s: observer %d is not one of the engine's observers", function, observer);
        return nullptr;
    }
    return &observers[observer];
}

// sum(value x weight x bar) / sum(bar) for each function, over the wavelengths every party
// covers on the coarsest grid; each party's step must be that grid's or half of it. `weight` may
// be null (1) and `weightScale` multiplies it.
bool integrate(const Samples& spectrum, const Samples* weight, double weightScale,
               const EngineObserverTable& observer, float XYZ[3]) {
    XYZ[0] = XYZ[1] = XYZ[2] = 0.0f;
    const Samples bars[3] = {observerFunction(observer, 0), observerFunction(observer, 1),
                             observerFunction(observer, 2)};
    std::vector<const Samples*> parties = {&spectrum, &bars[0]};
    if (weight != nullptr) {
        parties.push_back(weight);
    }
    int32_t coarse = 0;
    int32_t low = INT32_MIN;
    int32_t high = INT32_MAX;
    for (const Samples* p : parties) {
        if (p->count < 1 || p->step < 1) {
            return false;
        }
        // The grid is limited to the overlap: the latest start, the earliest end and the largest
        // step.
        coarse = std::max(coarse, p->step);
        low = std::max(low, p->start);
        high = std::min(high, p->end());
    }
    for (const Samples* p : parties) {
        // Steps of 10 and 5 can be combined, 20 and 5 cannot.
        if (p->step != coarse && 2 * p->step != coarse) {
            return false;
        }
    }
    double sums[3] = {0, 0, 0};
    double barSums[3] = {0, 0, 0};
    for (int32_t w = low; w <= high; w += coarse) {
        bool covered = true;
        for (const Samples* p : parties) {
            // Parties can share a step and still be out of phase. With one starting at 380 by 10
            // and another at 385 by 5, the grid runs 385, 395 and so on, no point is covered and
            // the sums stay 0.
            covered = covered && (w - p->start) % p->step == 0;
        }
        if (!covered) {
            continue;
        }
        auto at = [w](const Samples& s) { return s.values[(w - s.start) / s.step]; };
        const double factor = at(spectrum) * (weight ? at(*weight) * weightScale : 1.0);
        for (int k = 0; k < 3; ++k) {
            sums[k] += factor * at(bars[k]);
            barSums[k] += at(bars[k]);
        }
    }
    // Also catches an empty overlap and a grid without a covered point, before the sums are used
    // as divisors.
    if (barSums[0] <= 0.0 || barSums[1] <= 0.0 || barSums[2] <= 0.0) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        // Each function is divided by its own sum, so without a weight a constant spectrum of 100
        // gives XYZ = (100, 100, 100).
        XYZ[k] = static_cast<float>(sums[k] / barSums[k]);
    }
    return true;
}

// Doubles the resolution of a record whose step is `from`, filling each new place from `between`.
template <typename Between> bool halveStep(SpectralRecord* record, int32_t from, Between between) {
    const int n = SpectralRecordCount(*record);
    // n values have n - 1 gaps, so the result holds 2 n - 1: three values become five.
    if (record->step != from || n < 1 || 2 * n - 1 > kSpectralRecordCapacity) {
        return false;
    }
    // The new values are built aside because between still reads the old ones from the record.
    double out[kSpectralRecordCapacity];
    for (int j = 0; j < n; ++j) {
        out[2 * j] = record->values[j];
        if (j + 1 < n) {
            out[2 * j + 1] = between(j);
        }
    }
    std::copy(out, out + 2 * n - 1, record->values);
    record->step = from / 2;
    return true;
}

} // namespace

int SpectralRecordCount(const SpectralRecord& record) {
    if (record.step < 1 || record.end < record.start) {
        return 0;
    }
    // The difference is taken in 64 bits, since extreme ends could overflow 32. Too many values
    // for a record count as 0, the same answer as for an invalid range.
    const int64_t count = (static_cast<int64_t>(record.end) - record.start) / record.step + 1;
    return count > kSpectralRecordCapacity ? 0 : static_cast<int>(count);
}

void SpectralRecordFromTable(const EngineSpectralTable& table, SpectralRecord* record) {
    record->start = table.start;
    record->end = table.end;
    record->step = table.step;
    const int count = SpectralRecordCount(*record);
    if (count == 0) {
        EngineWarning("SpectralRecordFromTable: table \"%s\" does not fit a record", table.name);
        // An end below the start makes SpectralRecordCount return 0, so later steps see an empty
        // record.
        record->end = record->start - 1;
        return;
    }
    std::copy(table.values, table.values + count, record->values);
}

void SpectralRecordStep20To10Linear(SpectralRecord* record) {
    halveStep(record, 20,
              [record](int j) { return (record->values[j] + record->values[j + 1]) / 2.0; });
}

void SpectralRecordStep10To5(SpectralRecord* record) {
    halveStep(record, 10,
              [record](int j) { return (record->values[j] + record->values[j + 1]) / 2.0; });
}

int16_t SpectralRecordStep20To10Bezier(SpectralRecord* record) {
    const int n = SpectralRecordCount(*record);
    // At least two points are needed because n - 1 is a divisor below. These tests also cover the
    // conditions of halveStep, whose result is therefore not looked at.
    if (record->step != 20 || n < 2 || n > BezierCurve::kMaxPoints ||
        2 * n - 1 > kSpectralRecordCapacity) {
        return 0;
    }
    int16_t result = 0;
    BezierCurve curve(65536, &result);
    if (result != 0) {
        return result;
    }
    curve.pointCount = n;
    for (int i = 0; i < n; ++i) {
        // The points are spread over 0 to 100 in x and their values are halved; the * 2.0 at the
        // read-out undoes the halving.
        curve.x[i] = static_cast<float>(i * 100.0 / (n - 1));
        curve.y[i] = static_cast<float>(record->values[i] * 0.5);
    }
    curve.build();
    halveStep(record, 20, [&curve, n](int j) {
        // a and b are the table places of two neighbouring points, and the new value is read
        // halfway between them. With n = 3 and j = 0 they are 0 and 32767, so entry 16383 is used.
        const int64_t a = static_cast<int64_t>(j) * 65535 / (n - 1);
        const int64_t b = static_cast<int64_t>(j + 1) * 65535 / (n - 1);
        return curve.table[(a + b) / 2] / 655.35 * 2.0;
    });
    return 0;
}

void SpectralRecordExtend(SpectralRecord* record, int32_t low, int32_t high) {
    const int n = SpectralRecordCount(*record);
    if (n == 0) {
        return;
    }
    const int32_t step = record->step;
    // Whole steps on either side, so that every old value keeps its wavelength.
    const int32_t before = low < record->start ? (record->start - low + step - 1) / step : 0;
    // Rounded up, so the record may reach past the request: from 700 to 730 by 20 takes two steps
    // and ends at 740.
    const int32_t after = high > record->end ? (high - record->end + step - 1) / step : 0;
    if (n + before + after > kSpectralRecordCapacity) {
        EngineWarning("SpectralRecordExtend: %d to %d nm by %d needs more than %d values; "
                      "unchanged",
                      low, high, step, kSpectralRecordCapacity);
        return;
    }
    double out[kSpectralRecordCapacity];
    // The added places repeat the first and last measured values; no trend is continued.
    std::fill(out, out + before, record->values[0]);
    std::copy(record->values, record->values + n, out + before);
    std::fill(out + before + n, out + before + n + after, record->values[n - 1]);
    std::copy(out, out + before + n + after, record->values);
    record->start -= before * step;
    record->end += after * step;
}

void IlluminantToXYZ(const SpectralRecord& illuminant, float XYZ[3],
                     const EngineObserverTable* observers, int observer) {
    XYZ[0] = XYZ[1] = XYZ[2] = 0.0f;
    const EngineObserverTable* table = observerAt(observers, observer, "IlluminantToXYZ");
    if (table == nullptr) {
        return;
    }
    // The result needs no test, as integrate leaves XYZ at zero when it refuses.
    integrate(fromRecord(refined(illuminant)), nullptr, 1.0, *table, XYZ);
}

void ReflectanceToXYZ(const SpectralRecord& reflectance, float XYZ[3],
                      const EngineSpectralTable* illuminants, int illuminantCount, int illuminant,
                      const EngineObserverTable* observers, int observer) {
    XYZ[0] = XYZ[1] = XYZ[2] = 0.0f;
    const EngineObserverTable* table = observerAt(observers, observer, "ReflectanceToXYZ");
    if (table == nullptr) {
        return;
    }
    if (illuminants == nullptr || illuminant < 0 || illuminant >= illuminantCount) {
        EngineWarning("ReflectanceToXYZ: illuminant %d is not one of the %d tables", illuminant,
                      illuminantCount);
        return;
    }
    const Samples weight = fromTable(illuminants[illuminant]);
    // The factor 0.01 turns percent into a fraction. The illuminant is neither refined nor scaled
    // to Y = 100 here, unlike in SpectrumToLab, so a reflectance of 100 throughout gives the
    // illuminant's own XYZ.
    integrate(fromRecord(refined(reflectance)), &weight, 0.01, *table, XYZ);
}

void SpectrumToLab(const SpectralRecord& reflectance, float XYZ[3], float Lab[3],
                   const SpectralRecord& illuminant, const EngineObserverTable* observers,
                   int observer) {
    XYZ[0] = XYZ[1] = XYZ[2] = 0.0f;
    Lab[0] = Lab[1] = Lab[2] = 0.0f;
    const EngineObserverTable* table = observerAt(observers, observer, "SpectrumToLab");
    if (table == nullptr) {
        return;
    }
    SpectralRecord sample = reflectance;
    // Only a sample that starts above the observer's range is extended, and then at both ends
    // where needed. Otherwise integrate works on the overlap as it is.
    if (sample.start > table->start) {
        SpectralRecordExtend(&sample, table->start, table->end);
    }
    float illuminantXYZ[3];
    IlluminantToXYZ(illuminant, illuminantXYZ, observers, observer);
    // Also catches an illuminant that could not be integrated, whose XYZ is 0, and a NaN, for
    // which the comparison is false.
    if (!(illuminantXYZ[1] > 0.0f)) {
        EngineWarning("SpectrumToLab: the illuminant has no luminance");
        return;
    }
    // Normalised to Y = 100, so that a perfect reflector (100) gives the white at Y = 100.
    Samples weight = fromRecord(refined(illuminant));
    for (double& v : weight.values) {
        v *= 100.0 / illuminantXYZ[1];
    }
    if (!integrate(fromRecord(refined(sample)), &weight, 0.01, *table, XYZ)) {
        return;
    }
    // The white gets the same scaling as the weights, so that sample and white are on one scale
    // when XYZToLab divides them.
    const float white[3] = {illuminantXYZ[0] * 100.0f / illuminantXYZ[1], 100.0f,
                            illuminantXYZ[2] * 100.0f / illuminantXYZ[1]};
    XYZToLab(XYZ, Lab, white);
}

void SpectrumToLabD50(const SpectralRecord& reflectance, float XYZ[3], float Lab[3]) {
    SpectralRecord d50;
    // If the table does not fit, the record is left empty and SpectrumToLab stops at its luminance
    // test with zero results.
    SpectralRecordFromTable(kEngineD50Table, &d50);
    SpectrumToLab(reflectance, XYZ, Lab, d50, kEngineObserverTables, 0);
}
