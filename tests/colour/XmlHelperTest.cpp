/*
 * Feeds one small XML document to checkAndReadTagToText, a row per outcome, and checks the
 * returned text, the attribute string and the log together. A tag found once, even nested, gives
 * its text in silence; an absent or doubled one gives empty text and a single log entry. The
 * logging rule goes in before the loop and is taken back after it.
 */
#include "XmlHelper.h"
#include "MessageLog.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QStringList>

namespace {

TEST(XmlHelper, ReadsTheOneDescendantOrReportsWhy) {
    QDomDocument document;
    ASSERT_TRUE(document.setContent(
        QStringLiteral("<Job><Name lang=\"en\">Studio</Name>"
                       "<Targets><Target><File kind=\"ref\">a.txt</File></Target></Targets>"
                       "<Shot>1</Shot><Shot>2</Shot><Empty/></Job>")));
    const QDomElement job = document.documentElement();

    struct Case {
        const char* tag;
        const char* attributeName; // null: no attribute asked
        const char* text;
        const char* attributeValue;
        const char* report; // null: no diagnostic
        QtMsgType level; // of the report: a missing tag may be optional, a doubled one is a fault
    };
    const Case cases[] = {
        {"Name", nullptr, "Studio", nullptr, nullptr, QtDebugMsg},
        {"Name", "lang", "Studio", "en", nullptr, QtDebugMsg},
        {"Name", "missing", "Studio", "", nullptr, QtDebugMsg},
        {"File", "kind", "a.txt", "ref", nullptr, QtDebugMsg},
        {"Empty", nullptr, "", nullptr, nullptr, QtDebugMsg},
        {"Shot", "kind", "", "kind",
         "zv_Job::checkAndReadTagToText Shot tag is defined multiple times ERROR", QtWarningMsg},
        {"Absent", nullptr, "", nullptr, "zv_Job::checkAndReadTagToText Absent tag is not defined",
         QtDebugMsg},
        {"name", nullptr, "", nullptr, "zv_Job::checkAndReadTagToText name tag is not defined",
         QtDebugMsg},
    };
    // No application here: the debug lines are asked for by a rule.
    MessageLog log(MessageLog::Levels::AsConfigured);
    QLoggingCategory::setFilterRules(QStringLiteral("velmor.colour.debug=true"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Entries of the row before would otherwise break the count of exactly one.
        MessageLog::clear();
        // This string carries the attribute's name in and its value out. A missing attribute
        // empties it, while a doubled tag leaves the name standing, hence "kind" in the Shot row.
        QString attribute = QString::fromUtf8(c.attributeName);
        const QString text = checkAndReadTagToText(job, QString::fromUtf8(c.tag),
                                                   c.attributeName ? &attribute : nullptr);
        EXPECT_EQ(text.toStdString(), c.text);
        if (c.attributeName) {
            EXPECT_EQ(attribute.toStdString(), c.attributeValue);
        }
        const QList<MessageLog::Entry> entries = MessageLog::entries();
        if (c.report) {
            // Asserted, since entries[0] below must exist.
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0].text, QString::fromUtf8(c.report));
            EXPECT_EQ(entries[0].type, c.level);
            EXPECT_EQ(entries[0].category, "velmor.colour");
        } else {
            EXPECT_TRUE(entries.isEmpty());
        }
    }
    // The rule is process-wide, so it is dropped for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
