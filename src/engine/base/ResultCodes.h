#pragma once

#include <cstdint>

// Result codes of the profiling engine. Functions that return a 32-bit value carry the code in
// its low 16 bits; callers map a code to their own message, the engine prints none.
namespace EngineResult {
constexpr int16_t Success = 0;
constexpr int16_t CouldNotStart = -1;    // missing inputs, unreadable file, no data set
constexpr int16_t LightnessWarning = -2; // lightness-control check; builders carry on
constexpr int16_t OutOfMemory = -108;
constexpr int16_t SetsDoNotMatch = -32767; // record counts differ, or no usable pair
constexpr int16_t SpaceNotSupported = -32766;
constexpr int16_t DeviceNotRgbOrCmyk = -32765;
constexpr int16_t IndexOutOfRange = -32764;
constexpr int16_t EmptySet = -32761;
constexpr int16_t SvdNoConvergence = -32759;
constexpr int16_t NotUsable = -32756;      // fit or data not usable, file not writable
constexpr int16_t NoNeutralWhite = -32755; // no near-neutral, unclipped white patch
constexpr int16_t Aborted = -32747;        // the abort query asked to stop
constexpr int16_t BadValue = -32746;       // an input value is missing, not a finite number, out
                                           // of range or written with a decimal comma
constexpr int16_t TooFewPatches = -32745;  // fewer usable patches than the profile kind needs
constexpr int16_t FlatShot = -32744;       // a device channel without spread
constexpr int16_t FileDisagrees = -32743;  // the written profile, read back, does not give the
                                           // fit's figures (or cannot be read back)
constexpr int16_t BlackShot = -32742;      // no device value above 1 of 255
constexpr int16_t ClippedShot = -32741;    // every device value at the top of the range
constexpr int16_t IccWriteFailed = 1;      // ICC file not opened or not written whole
constexpr int16_t DcpOpenFailed = 1001;
constexpr int16_t DcpWriteFailed = 1002;
} // namespace EngineResult
