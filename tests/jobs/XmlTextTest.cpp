/*
 * Compares escapeXmlText with the exact text expected, then wraps the result in an element that
 * must be accepted and, in the first test, parse back to the original.
 */
#include "XmlText.h"
#include "JobsTestSupport.h"

TEST(XmlText, EscapedTextParsesBackToTheOriginal) {
    struct Case {
        QString text;
        QString escaped;
    };
    const QString pair = QString::fromUtf8("\xF0\x9F\x8E\xA8");
    // A parser reads a bare carriage return, alone or before a line feed, as a line feed, so it
    // has to be written as a character reference to come back.
    const Case cases[] = {
        {"R&D", "R&amp;D"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"&amp;", "&amp;amp;"},
        {"]]>", "]]&gt;"},
        {"line\r\nnext\rlast", "line&#13;\nnext&#13;last"},
        {"tab\tand\nline", "tab\tand\nline"},
        {QString::fromUtf8("\xC3\xBC \xCE\x94 ") + pair,
         QString::fromUtf8("\xC3\xBC \xCE\x94 ") + pair},
        {"quote ' \"", "quote ' \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(escapeXmlText(c.text), c.escaped);
        const QString element = "<v>" + escapeXmlText(c.text) + "</v>";
        expectXmllintAccepts(element, false);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(element));
        EXPECT_EQ(document.documentElement().text(), c.text);
    }
}

TEST(XmlText, CharactersXmlCannotCarryBecomeReplacementCharacters) {
    const QString replacement(QChar(0xFFFD));
    QString text = "a";
    text += QChar(0);
    text += QChar(0x1B);
    // A high surrogate followed by b has no partner, nor has the low one after b, so each gets its
    // own replacement: six bad units, six replacements.
    text += QChar(0xD800);
    text += "b";
    text += QChar(0xDC00);
    text += QChar(0xFFFE);
    text += QChar(0xFFFF);
    const QString escaped = escapeXmlText(text);
    EXPECT_EQ(escaped, "a" + replacement + replacement + replacement + "b" + replacement +
                           replacement + replacement);
    expectXmllintAccepts("<v>" + escaped + "</v>", false);
}
