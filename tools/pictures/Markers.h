#pragma once

#include <QImage>

// Pictures the items draw with.
namespace Markers {

// 300 x 200 stand-ins for a target picture that cannot be had: an empty chart with a question
// mark when the target has no picture, a crossed-out picture when the job is unknown.
QImage standIn(bool missingTarget);

// 64 x 64 marks laid over lightness patches, white with a dark rim so they read on any fill.
QImage lightning();
QImage reflection();

}  // namespace Markers
