#pragma once

#include <QString>

// The longest name, in UTF-8 bytes, that becomes a file name of its own: the file systems'
// limit of 255 bytes less the endings and temporary suffixes the program adds (".xml.bak",
// ".XXXXXX"), with room to spare.
constexpr int kMaxNameBytes = 200;

// Why `name` cannot be the name of a file the program makes in one of its folders (a job, a
// set, a film curve, a profile), worded to end an alert's sentence; empty when it can. Refused:
// empty or blank, a leading "." (a hidden file, or "." and ".."), "/", "\\" or "|" (they would
// leave the folder or split a stored list), control characters, and more than kMaxNameBytes.
// So a name that passes stays in its folder and is written whole or not at all.
QString nameRefusal(const QString& name);

// `name` made into one that nameRefusal accepts, changed no more than that needs: "/", "\\", "|",
// control characters and a leading "." each become "_", and the end is cut to kMaxNameBytes.
// Empty when the name is empty or only blanks.
QString safeName(const QString& name);
