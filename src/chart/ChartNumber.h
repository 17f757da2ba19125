#pragma once

#include <QString>

// A number of a chart or illuminant text, read in the C locale whatever the user's locale. Text
// that is not wholly a finite number ("nan", "inf", "1e999", "12abc", empty or null) reads as 0.0.
double chartNumber(const QString& text);
