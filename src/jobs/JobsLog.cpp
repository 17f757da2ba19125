/*
 * Defines the log category of the job code; messages below info level are off by default.
 */
#include "JobsLog.h"

Q_LOGGING_CATEGORY(lcJobs, "velmor.jobs", QtInfoMsg)
