/*
 * Defines the lcColour category; its debug lines are off by default.
 */
#include "ColourLog.h"

Q_LOGGING_CATEGORY(lcColour, "velmor.colour", QtInfoMsg)
