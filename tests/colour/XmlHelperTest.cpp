#include "XmlHelper.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QStringList>

namespace {

QStringList messages;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    messages << message;
}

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
    };
    const Case cases[] = {
        {"Name", nullptr, "Studio", nullptr, nullptr},
        {"Name", "lang", "Studio", "en", nullptr},
        {"Name", "missing", "Studio", "", nullptr},
        {"File", "kind", "a.txt", "ref", nullptr},
        {"Empty", nullptr, "", nullptr, nullptr},
        {"Shot", "kind", "", "kind",
         "zv_Job::checkAndReadTagToText Shot tag is defined multiple "
         "times ERROR"},
        {"Absent", nullptr, "", nullptr,
         "zv_Job::checkAndReadTagToText Absent tag is not "
         "defined ERROR"},
        {"name", nullptr, "", nullptr,
         "zv_Job::checkAndReadTagToText name tag is not defined "
         "ERROR"},
    };
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        messages.clear();
        QString attribute = QString::fromUtf8(c.attributeName);
        const QString text = checkAndReadTagToText(job, QString::fromUtf8(c.tag),
                                                   c.attributeName ? &attribute : nullptr);
        EXPECT_EQ(text.toStdString(), c.text);
        if (c.attributeName) {
            EXPECT_EQ(attribute.toStdString(), c.attributeValue);
        }
        if (c.report)
            EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.report)});
        else
            EXPECT_TRUE(messages.isEmpty());
    }
    qInstallMessageHandler(previous);
}

} // namespace
