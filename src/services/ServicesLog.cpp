/*
 * Defines the "velmor.services" log category, with debug messages off by default.
 */
#include "ServicesLog.h"

Q_LOGGING_CATEGORY(lcServices, "velmor.services", QtInfoMsg)
