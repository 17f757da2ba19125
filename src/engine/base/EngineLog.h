#pragma once

// The engine's one diagnostic channel. A warning reports a real problem (input the engine
// cannot use, a file not written, memory or a fit that failed); a debug line reports what a
// run did and is off unless someone asks for it.
//
// Without a sink, warnings go to standard error and debug lines too when the environment
// variable VELMOR_ENGINE_DEBUG is set to anything but "" or "0". A program routes both into
// its own logging by installing a sink; it then decides which lines it keeps. Lines come from
// whatever thread runs the engine; the sink must be safe for that.

enum class EngineLogLevel { Debug, Warning };

// Receives one line, without a line end.
using EngineLogSink = void (*)(EngineLogLevel level, const char* line);

// Installs `sink` (null: back to standard error). Meant for start-up, before the engine runs.
void SetEngineLogSink(EngineLogSink sink);

// printf-style; a trailing line end in the text is not needed.
void EngineDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EngineWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
