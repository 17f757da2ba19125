#pragma once

#include <QString>

// The text as XML character data, for every value the job, set and screen writers put between
// tags: "&", "<" and ">" become entities, a carriage return becomes "&#13;" (a parser would
// otherwise turn it into a line feed), and a character XML 1.0 cannot carry (a control
// character other than tab, line feed and carriage return, an unpaired surrogate, U+FFFE,
// U+FFFF) becomes U+FFFD, so that the written file always parses. A parser gives back the
// original text whenever it held no such character.
QString escapeXmlText(const QString& text);
