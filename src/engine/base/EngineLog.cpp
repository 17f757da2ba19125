/*
 * Formats a printf-style message into one line and hands it to the installed sink or, without one,
 * to standard error. Both public functions only collect their arguments for emit, which filters,
 * measures, formats and trims.
 */
#include "base/EngineLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<EngineLogSink> installedSink{nullptr};

bool debugAsked() {
    const char* value = std::getenv("VELMOR_ENGINE_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0;
}

void emit(EngineLogLevel level, const char* format, va_list arguments) {
    const EngineLogSink sink = installedSink.load();
    // An installed sink gets debug lines whatever the environment says; the variable counts only
    // without one.
    if (!sink && level == EngineLogLevel::Debug && !debugAsked())
        return;
    // vsnprintf uses up the list it is given, so the measuring pass takes a copy and leaves
    // `arguments` fresh for the writing pass.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0)
        return;
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, arguments);
    line.resize(static_cast<size_t>(length));
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (sink)
        sink(level, line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void SetEngineLogSink(EngineLogSink sink) {
    installedSink.store(sink);
}

void EngineDebug(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    emit(EngineLogLevel::Debug, format, arguments);
    va_end(arguments);
}

void EngineWarning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    emit(EngineLogLevel::Warning, format, arguments);
    va_end(arguments);
}
