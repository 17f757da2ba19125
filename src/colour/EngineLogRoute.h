#pragma once

#include <QLoggingCategory>

// The engine's diagnostics inside Qt's logging, category "velmor.engine": debug lines are off
// unless switched on (QT_LOGGING_RULES="velmor.engine.debug=true"), warnings always pass.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// Sends the engine's channel (EngineLog.h) into lcEngine from now on, whatever thread runs the
// engine. Called once at start-up, before the engine runs.
void routeEngineLogToQt();
