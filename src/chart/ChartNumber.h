#pragma once

#include <QString>

// A number of a chart or illuminant text, read in the C locale whatever the user's locale. True
// with `value` set when the text is wholly a finite number no larger than 1e7 in size; otherwise
// false, `value` 0.0 and `problem` (when given) says why ("is not a finite number", "is out of
// range", "is missing").
bool chartNumber(const QString& text, double& value, QString* problem = nullptr);
