/*
 * Forwards engine log lines to Qt: warnings stay warnings, and every other level becomes a debug
 * line in lcEngine.
 */
#include "EngineLogRoute.h"

#include "base/EngineLog.h"

Q_LOGGING_CATEGORY(lcEngine, "velmor.engine", QtInfoMsg)

namespace {

void toQt(EngineLogLevel level, const char* line) {
    if (level == EngineLogLevel::Warning)
        qCWarning(lcEngine, "%s", line);
    else
        qCDebug(lcEngine, "%s", line);
}

} // namespace

void routeEngineLogToQt() {
    SetEngineLogSink(toQt);
}
