/*
 * Checks the job list that zv_JobListIF::create() reads from a folder: which files become jobs, in
 * what order, how jobs are looked up, moved and sorted, and what becomes of files that cannot be
 * read as jobs. The tests fill a JobFolder first and call list() afterwards, because the expected
 * entries are the files on disk at that moment. displayNames() reduces a list to its names, so
 * that a whole order is compared in one step. Where diagnostics matter, a MessageLog is set up
 * just before the call whose messages are wanted.
 */
#include "JobFixtures.h"
#include "MessageLog.h"
#include "zv_JobList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// The human-readable name is "x" whatever the id, so a display name such as "a" in the tests can
// only come from the file's name.
QByteArray minimalJob(const QString& id) {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Job>\n\t<Job_HumanReadable>x"
            "</Job_HumanReadable>\n\t<Job_ID>" + id + "</Job_ID>\n</Job>\n")
        .toUtf8();
}

class JobFolder {
public:
    QString path() const { return QString::fromStdString(dir_.path().string()); }
    QString file(const QString& name) const { return path() + "/" + name; }
    void addJob(const QString& name, const QString& id) { writeText(file(name), minimalJob(id)); }
    // The caller owns the list. Each call reads the folder again, so changes made to one list do
    // not show in the next.
    std::unique_ptr<zv_JobListIF> list() const {
        return std::unique_ptr<zv_JobListIF>(zv_JobListIF::create(path(), QString(), QString()));
    }

private:
    TempDir dir_;
};

QStringList displayNames(const zv_JobListIF& list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names.append(list.getJobAt(i)->getDisplayName());
    return names;
}

TEST(zv_JobList, ListsTheJobFilesInNameOrder) {
    TemplatesHome home;
    JobFolder folder;
    folder.addJob("b.xml", "id-b");
    folder.addJob("a.xml", "id-a");
    folder.addJob("B.xml", "id-B");
    // The content is a good job; only the .txt extension keeps it out of the list.
    writeText(folder.file("c.txt"), minimalJob("id-c"));
    const auto list = folder.list();
    // Names are ordered by character code, where "B" (66) comes before "a" (97). An order that
    // ignored case would start with "a".
    EXPECT_EQ(displayNames(*list), QStringList({"B", "a", "b"}));
    EXPECT_EQ(list->size(), 3);
    EXPECT_EQ(list->getJobIDs(), QStringList({"id-B", "id-a", "id-b"}));
    // Valid indexes are 0 to 2 here; one below and one above give null.
    EXPECT_EQ(list->getJobAt(-1), nullptr);
    EXPECT_EQ(list->getJobAt(3), nullptr);
    EXPECT_EQ(list->getJobByID("id-a"), list->getJobAt(1));
    EXPECT_EQ(list->getJobByID("nothing"), nullptr);
    EXPECT_EQ(list->getJobDisplayName("id-b"), "b");
    // An unknown id is answered with an empty name, an empty summary or a null icon, so these
    // getters need no lookup beforehand.
    EXPECT_EQ(list->getJobDisplayName("nothing"), QString());
    EXPECT_EQ(list->getJobCurrentTargetSummary("nothing").name, QString());
    EXPECT_TRUE(list->getJobCurrentTargetIcon("nothing").isNull());
    // The empty job goes to the end, at index 3, and has no id yet.
    list->addEmptyJob();
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->getJobAt(3)->getJobID(), QString());

    // A folder that does not exist still gives a list object, with no jobs in it.
    const std::unique_ptr<zv_JobListIF> none(
        zv_JobListIF::create(folder.file("missing"), QString(), QString()));
    EXPECT_EQ(none->count(), 0);
}

TEST(zv_JobList, MovesJobs) {
    TemplatesHome home;
    JobFolder folder;
    for (const char* name : {"P", "Q", "R"})
        folder.addJob(QString(name) + ".xml", name);
    struct Case {
        int from;
        int to;
        bool moved;
        QStringList order;
    };
    // The target is the job's index after the move: taking P out of P, Q, R and putting it at 2
    // gives Q, R, P. A move onto itself counts as done. An index outside 0 to 2 is refused and
    // leaves the order alone.
    const Case cases[] = {
        {0, 2, true, {"Q", "R", "P"}}, {2, 0, true, {"R", "P", "Q"}}, {1, 1, true, {"P", "Q", "R"}},
        {0, 3, false, {"P", "Q", "R"}}, {-1, 0, false, {"P", "Q", "R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const auto list = folder.list();
        EXPECT_EQ(list->moveJob(c.from, c.to), c.moved);
        EXPECT_EQ(displayNames(*list), c.order);
    }
}

TEST(zv_JobList, SortsByDisplayNamesAndReportsWhatDidNotFit) {
    TemplatesHome home;
    JobFolder folder;
    for (const char* name : {"P", "Q", "R"})
        folder.addJob(QString(name) + ".xml", name);
    struct Case {
        QStringList names;
        QStringList order;
        QStringList diagnostics;
    };
    const QString missing = "sortJobList: did not find job named: ";
    const QString unsorted = "sortJobList: job not sorted, added at the end of the list: ";
    // Named jobs come first in the order given, the rest follow in their old order. A job is used
    // up once placed, so the second "P" is reported as not found. An empty list of names moves
    // nothing but reports every job as unsorted.
    const Case cases[] = {
        {{"R", "X", "P"}, {"R", "P", "Q"}, {missing + "\"X\"", unsorted + "Q"}},
        {{"P", "P"}, {"P", "Q", "R"}, {missing + "\"P\"", unsorted + "Q", unsorted + "R"}},
        {{}, {"P", "Q", "R"}, {unsorted + "P", unsorted + "Q", unsorted + "R"}},
        {{"Q", "R", "P"}, {"Q", "R", "P"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        const auto list = folder.list();
        // Set up after the list is loaded, because the messages are compared as a whole and must
        // be those of the sort alone.
        MessageLog log;
        list->sortJobList(c.names);
        EXPECT_EQ(displayNames(*list), c.order);
        EXPECT_EQ(log.messages(), c.diagnostics);
    }
}

// What a folder of jobs may hold besides good job files: each is listed as a broken job under
// its file's name, or left out with a diagnostic; nothing crashes or hangs.
TEST(zv_JobList, BadFilesAreListedBrokenOrLeftOut) {
    TemplatesHome home;
    JobFolder folder;
    folder.addJob("good.xml", "id-good");
    for (const char* name : {"not-xml.xml", "cut.xml", "empty.xml", "root-jobs.xml"})
        QFile::copy(jobFixture(name), folder.file(name));
    {
        // The enclosing block closes the file, so that everything is on disk before the list reads
        // it.
        QFile big(folder.file("big.xml"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("<?xml version=\"1.0\"?>\n<Job><Job_ID>big</Job_ID><Job_HumanReadable>b"
                  "</Job_HumanReadable><Targets>");
        // One MiB, written 50 times: the XML is well formed and only its size of over 50 MiB makes
        // the job broken.
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 50; ++i)
            big.write(chunk);
        big.write("</Targets></Job>\n");
    }
    // Well-formed XML with 100000 elements inside one another, which a parser that recurses for
    // each level could not survive.
    writeText(folder.file("nested.xml"),
              "<Job>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
                  "</Job>");
    // Each entity holds ten references to the one before, so l9 would expand to 10^9 copies of
    // "lol", about 3 GB of text from a file of under a kilobyte.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE Job [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        bomb += QString("<!ENTITY l%1 \"%2\">\n")
                    .arg(i)
                    .arg(QString("&l%1;").arg(i - 1).repeated(10))
                    .toUtf8();
    bomb += "]>\n<Job><Job_ID>&l9;</Job_ID><Job_HumanReadable>b</Job_HumanReadable></Job>\n";
    writeText(folder.file("bomb.xml"), bomb);
    QDir().mkpath(folder.file("x.xml"));
    // The link points to itself, so opening it fails. It is still listed as broken, unlike the
    // folder x.xml, which is left out.
    ASSERT_EQ(::symlink("y.xml", folder.file("y.xml").toLocal8Bit().constData()), 0);
    // Permission bits do not stop root from reading, so the expectation for unreadable.xml depends
    // on who runs the test.
    const bool root = ::geteuid() == 0;
    folder.addJob("unreadable.xml", "id-unreadable");
    QFile::setPermissions(folder.file("unreadable.xml"), QFileDevice::WriteOwner);

    // Set up before the list this time, since the diagnostics come from loading.
    MessageLog log;
    const auto list = folder.list();
    QStringList expected = {"big",     "bomb",          "cut",   "empty", "good", "nested",
                            "not-xml", "root-jobs",     "unreadable", "y"};
    EXPECT_EQ(displayNames(*list), expected);
    for (int i = 0; i < list->count(); ++i) {
        const zv_JobIF* job = list->getJobAt(i);
        const bool readable = job->getDisplayName() == "good" ||
                              (root && job->getDisplayName() == "unreadable");
        EXPECT_EQ(job->isBroken(), !readable) << job->getDisplayName().toStdString();
    }
    EXPECT_FALSE(log.containing("x.xml is a folder").isEmpty());
    EXPECT_FALSE(log.containing("a document type declaration").isEmpty());
    EXPECT_FALSE(log.containing("nested deeper").isEmpty());
    if (root)
        std::cout << "[ SKIPPED  ] the unreadable file reads as root; checked as readable\n";
}

} // namespace
