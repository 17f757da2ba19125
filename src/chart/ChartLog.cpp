/*
 * Defines the chart logging category, with debug messages off by default.
 */
#include "ChartLog.h"

Q_LOGGING_CATEGORY(lcChart, "velmor.chart", QtInfoMsg)
