/*
 * Runs XmlFile::read over a table of good and bad paths and checks its return value, then either
 * the root element or the start of the problem text. The files are written into a temporary folder
 * while the table is being built, so they exist before the first read.
 */
#include "XmlFile.h"
#include "JobsTestSupport.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>

#include <string>

namespace {

// Every XML file from outside goes through one reader: what it refuses, and why, before the
// document is built; a FIFO or a device neither blocks nor reads without end.
TEST(XmlFile, RefusesWhatIsNoSoundXmlFile) {
    TempDir dir;
    const auto file = [&dir](const char* name, const QByteArray& bytes) {
        const QString path = QString::fromStdString(dir.file(name));
        writeText(path, bytes);
        return path;
    };
    // Entity b is ten times a, and a is ten letters, so the body would expand to 100; the
    // declaration alone must already be refused.
    const QByteArray laughs = "<?xml version='1.0'?>\n<!DOCTYPE Set [<!ENTITY a 'aaaaaaaaaa'>"
                              "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>\n<Set>&b;</Set>\n";
    QByteArray deep;
    // One element more than the limit: with 64 allowed, 65 are opened and closed, so depth is the
    // one thing wrong here.
    for (int i = 0; i < XmlFile::kMaxDepth + 1; ++i)
        deep += "<a>";
    for (int i = 0; i < XmlFile::kMaxDepth + 1; ++i)
        deep += "</a>";
    const struct {
        const char* name;
        QString path;
        const char* problem; // null: read
    } cases[] = {
        {"a set", file("set.xml", "<Set><JobInfo/></Set>\n"), nullptr},
        {"missing", QString::fromStdString(dir.file("absent.xml")), "cannot be opened"},
        {"a folder", QString::fromStdString(dir.path().string()), "cannot be opened"},
        {"a FIFO", QString::fromStdString(dir.fifo("pipe.xml")), "cannot be opened"},
        {"a device", "/dev/zero", "cannot be opened"},
        {"empty", file("empty.xml", ""), "line 1: "},
        {"not XML", file("text.xml", "not <xml & at all"), "line 1: "},
        {"cut short", file("cut.xml", "<Set><JobInfo>"), "line 1: "},
        {"entities", file("laughs.xml", laughs), "a document type declaration"},
        {"nested too deep", file("deep.xml", deep), "elements nested deeper than 64"},
        {"too large", file("large.xml", QByteArray(XmlFile::kMaxBytes + 1, ' ')),
         "larger than 50331648 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument document;
        QString problem;
        EXPECT_EQ(XmlFile::read(c.path, document, &problem), c.problem == nullptr);
        // Just the start is compared, which leaves the wording after the line number free.
        if (c.problem)
            EXPECT_TRUE(problem.startsWith(QLatin1String(c.problem))) << problem.toStdString();
        else
            EXPECT_EQ(document.documentElement().tagName(), "Set");
    }
}

} // namespace
