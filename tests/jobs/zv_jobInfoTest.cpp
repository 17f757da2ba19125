/*
 * Checks that the nine named job fields survive being set, listed as screen XML, written as a
 * JobInfo block and read back. Each test fills a record through setItem, takes its text, has
 * xmllint judge it and compares it with exact strings or with a second record filled by
 * readFromXML.
 */
#include "zv_jobInfo.h"
#include "JobsTestSupport.h"

#include <QRegularExpression>

namespace {

const char* const kItemNames[] = {
    "CREATOR", "CREATOR'S JOB TITLE", "COMPANY", "ADDRESS",  "POSTAL CODE",
    "CITY",    "MAIL ADDRESS",        "WEBSITE", "COPYRIGHT"};

} // namespace

TEST(zv_jobInfo, ScreenTextListsCreatorFirstDownToCopyright) {
    zv_jobInfo info;
    info.setItem("City", "Berlin");
    info.setItem("CITY", "Z\xC3\xBCrich");
    // An unknown name is dropped without an error. Names match case-sensitively, so "City" sets
    // nothing and reads back empty.
    info.setItem("NOT AN ITEM", "x");
    EXPECT_EQ(info.item("CITY"), QString::fromUtf8("Z\xC3\xBCrich"));
    EXPECT_EQ(info.item("City"), QString());

    const QString text = info.makeUIXMLString();
    expectXmllintAccepts(text, false);
    const QRegularExpression item(
        "<item><index>(\\d)</index><name>([^<]*)</name><value>([^<]*)</value></item>\n");
    QString expected = "<info>\n";
    for (int i = 0; i < 9; ++i) {
        const QString value = i == 5 ? QString::fromUtf8("Z\xC3\xBCrich") : QString();
        expected += QString("<item><index>%1</index><name>%2</name><value>%3</value></item>\n")
                        .arg(8 - i)
                        .arg(kItemNames[i])
                        .arg(value);
    }
    expected += "</info>\n";
    EXPECT_EQ(text, expected);
}

TEST(zv_jobInfo, FileBlockIsWrittenOnlyWithTextAndReadsBackByteForByte) {
    zv_jobInfo info;
    EXPECT_EQ(info.makeExportXMLString(), QString());

    info.setItem("CREATOR", QString::fromUtf8("Anna M\xC3\xBCller & Sons <Studio>"));
    info.setItem("COPYRIGHT", QString::fromUtf8("\xC2\xA9 2026 R&D \xCE\x94"));
    const QString block = info.makeExportXMLString();
    EXPECT_TRUE(block.startsWith("\t<JobInfo>\n\t\t<InfoCreator>Anna M"));
    EXPECT_TRUE(block.contains("\t\t<InfoCity></InfoCity>\n"));
    EXPECT_TRUE(block.endsWith("\t\t<InfoCopyright>\xC2\xA9 2026 R&amp;D \xCE\x94"
                               "</InfoCopyright>\n\t</JobInfo>\n"));
    // One line break for each of the nine fields plus the opening and closing JobInfo lines.
    EXPECT_EQ(block.count('\n'), 11);
    expectXmllintAccepts(block, true);

    zv_jobInfo read;
    read.setItem("CITY", "kept");
    QDomDocument document;
    read.readFromXML(parsedBlock(block, document));
    for (const char* name : kItemNames) {
        if (QString(name) != "CITY") {
            EXPECT_EQ(read.item(name), info.item(name)) << name;
        }
    }
    // The block holds an empty InfoCity, and an empty element does not overwrite, so CITY must be
    // cleared by hand before the two blocks can match.
    EXPECT_EQ(read.item("CITY"), "kept");
    read.setItem("CITY", QString());
    EXPECT_EQ(read.makeExportXMLString().toUtf8(), block.toUtf8());
}

TEST(zv_jobInfo, DoubledOrEmptyElementsKeepTheField) {
    zv_jobInfo info;
    info.setItem("WEBSITE", "example.org");
    info.setItem("COMPANY", "Old");
    QDomDocument document;
    info.readFromXML(parsedBlock("<JobInfo><InfoWebsite>a</InfoWebsite><x><InfoWebsite>b"
                                 "</InfoWebsite></x><InfoCompany/><InfoEmail>m@x.org</InfoEmail>"
                                 "</JobInfo>",
                                 document));
    // InfoWebsite occurs twice, counting the nested one, so neither value is taken.
    EXPECT_EQ(info.item("WEBSITE"), "example.org");
    EXPECT_EQ(info.item("COMPANY"), "Old");
    EXPECT_EQ(info.item("MAIL ADDRESS"), "m@x.org");
}
