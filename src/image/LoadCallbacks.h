#pragma once

// The progress and abort pair of the image loaders, with an opaque context handed to both.
using ProgressFunction = void (*)(void* context, double fraction);
// Answers true to stop the work.
using AbortFunction = bool (*)(void* context);
