/*
 * Defines the library's logging category, enabled by default from info level up.
 */
#include "ImageLog.h"

Q_LOGGING_CATEGORY(lcImage, "velmor.image", QtInfoMsg)
