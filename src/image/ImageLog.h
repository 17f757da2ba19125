#pragma once

#include <QLoggingCategory>

// This library's diagnostics. Debug lines are off unless switched on, for example with
// QT_LOGGING_RULES="velmor.image.debug=true"; a warning reports a real problem.
Q_DECLARE_LOGGING_CATEGORY(lcImage)
