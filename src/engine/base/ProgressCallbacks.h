#pragma once

#include <cmath>
#include <cstdint>

// Progress and abort hooks of one computation. Either function may be null: then nothing is
// reported or polled.
struct ProgressCallbacks {
    int (*progress)(int value, int scale);
    int (*abortQuery)(); // nonzero asks the computation to stop
    int32_t start;       // the profiling run passes 0, 100, 100; the quick profile 0, 10000, 10000
    int32_t end;
    int32_t scale;
};

// Reports that the fraction `done` (0 to 1) of the work is finished and polls the abort query.
// Returns true when the computation is asked to stop.
inline bool reportProgressFraction(const ProgressCallbacks* callbacks, double done) {
    if (!callbacks)
        return false;
    if (callbacks->progress) {
        const double span = callbacks->end - callbacks->start;
        const double value = (callbacks->start + span * done) * callbacks->scale / 100.0;
        callbacks->progress(static_cast<int>(std::trunc(value)), callbacks->scale);
    }
    return callbacks->abortQuery && callbacks->abortQuery() != 0;
}

// The callbacks of one step of the work that reports its own fractions: the part of the window
// from `from` to `to` (fractions 0 to 1 of it), so that steps reported one after the other only
// rise.
inline ProgressCallbacks progressPart(const ProgressCallbacks& whole, double from, double to) {
    ProgressCallbacks part = whole;
    const double span = whole.end - whole.start;
    part.start = whole.start + static_cast<int32_t>(std::lround(span * from));
    part.end = whole.start + static_cast<int32_t>(std::lround(span * to));
    return part;
}
