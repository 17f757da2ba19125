/*
 * Resets by assigning a default-constructed record, so new fields need initialisers.
 */
#include "zv_ReportStatistics.h"

void zv_ReportStatistics::reset() {
    *this = zv_ReportStatistics();
}
