#pragma once

#include "data/ProfileData.h"
#include "data/ProfileOutputFile.h"

#include <cstdint>
#include <string>

// The folder that takes profiles given by a bare name: $XDG_DATA_HOME/icc, or
// ~/.local/share/icc when XDG_DATA_HOME is unset or not absolute, with a trailing '/'. Created
// with its parents when missing (a diagnostic when that fails).
std::string GetColorDirectory();

// The folder where the user's raw converter looks for DNG camera profiles, which takes a DNG
// profile given by its name: Adobe/CameraRaw/CameraProfiles in the same data folder, with a
// trailing '/'. Created with its parents when missing (a diagnostic when that fails).
std::string GetCameraProfileDirectory();

// Opens `out` for the profile `name`. A bare name (no '/' and no '\\') goes into the colour
// directory when `useColourDirectory` is set; any other name is used unchanged. Returns 0, or 1
// (with a diagnostic) when the file cannot be created.
int16_t OpenProfileFile(ProfileOutputFile* out, const char* name, bool useColourDirectory);

// Reads the whole file at `path` as the record's target text (a new EngineAlloc block of the
// file's size plus a NUL, replacing an earlier text). Returns 0; 0 with the text unchanged when
// the file does not open; -1 when it is not a regular file of at most 16 MiB or cannot be read
// whole; -108 when memory runs out.
int16_t ReadTargetTextFile(ProfileData* data, const char* path);
