/*
 * Defines the screens' logging category, with debug lines off by default.
 */
#include "UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "velmor.ui", QtInfoMsg)
