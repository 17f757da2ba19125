#include "NameRefusal.h"

#include <gtest/gtest.h>

namespace {

// A name made safe is one the program takes, and as near the given one as that allows.
TEST(SafeName, TakenAndChangedOnlyWhereRefused) {
    const QString longest(kMaxNameBytes, QLatin1Char('n'));
    const struct {
        QString name;
        QString safe;
    } cases[] = {
        {"Canon EOS R5", "Canon EOS R5"},
        {"Studio & Co", "Studio & Co"},
        {"._.._evil_a_&b", "__.._evil_a_&b"},
        {"../Escape", "_._Escape"},
        {"a/b\\c|d", "a_b_c_d"},
        {"line\nbreak\ttab", "line_break_tab"},
        {"..", "_."},
        {"", ""},
        {"   ", ""},
        {longest + "cut", longest},
        // Cut at a whole character: "é" takes two bytes of UTF-8.
        {QString(kMaxNameBytes - 1, QLatin1Char('n')) + QString::fromUtf8("é"),
         QString(kMaxNameBytes - 1, QLatin1Char('n'))},
        {QString(kMaxNameBytes - 2, QLatin1Char('n')) + QString::fromUtf8("😀"),
         QString(kMaxNameBytes - 2, QLatin1Char('n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString safe = safeName(c.name);
        EXPECT_EQ(safe.toStdString(), c.safe.toStdString());
        if (!safe.isEmpty())
            EXPECT_EQ(nameRefusal(safe).toStdString(), "");
    }
}

} // namespace
