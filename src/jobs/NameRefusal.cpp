/*
 * Judges names that are to become file names and repairs those that would not do. nameRefusal
 * returns the reason of the first rule broken, while safeName turns the same rules into
 * replacements, so a rule changed in one needs the matching change in the other.
 */
#include "NameRefusal.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The catalogues must list these texts under the context "NameRefusal".
QString tr(const char* text) {
    return QCoreApplication::translate("NameRefusal", text);
}

} // namespace

QString nameRefusal(const QString& name) {
    if (name.trimmed().isEmpty())
        return tr("a name must not be empty or only blanks.");
    if (name.startsWith(QLatin1Char('.')))
        return tr("a name must not begin with \".\".");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char('|')))
        return tr("a name must not contain \"/\", \"\\\" or \"|\".");
    if (std::any_of(name.begin(), name.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return tr("a name must not contain control characters such as a line break or a tab.");
    // The limit counts UTF-8 bytes, not letters: 100 letters of two bytes each just fit into 200,
    // and 101 do not.
    if (name.toUtf8().size() > kMaxNameBytes)
        return tr("a name must not be longer than %1 letters (fewer where letters carry accents "
                  "or come from other scripts).")
            .arg(kMaxNameBytes);
    return QString();
}

QString safeName(const QString& name) {
    if (name.trimmed().isEmpty())
        return QString();
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('|') ||
            c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    // Replaced, not removed: removing one dot from "..a" would leave another in front.
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    // Whole characters only: a surrogate pair is not split.
    while (safe.toUtf8().size() > kMaxNameBytes)
        safe.chop(safe.size() >= 2 && safe.at(safe.size() - 1).isLowSurrogate() ? 2 : 1);
    return safe;
}
