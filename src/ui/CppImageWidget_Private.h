#pragma once

#include "VelmorixQt.h"

// What the source files of CppImageWidget share: the facade they reach the program through.
namespace {

inline VelmorixQt* facade() { return VelmorixQt::instance(); }

} // namespace
