// The charts the program ships, as the program and as Little CMS read them: each description
// names its chart, layout and default reference; each reference file holds the published values
// exactly, in the chart's reading order.
#include "DataFolders.h"
#include "JobsTestSupport.h"
#include "PatchIF.h"
#include "PublishedCsv.h"
#include "Target.h"
#include "zv_Job.h"
#include "zv_targetInfo.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>
#include <QImage>

#include <memory>
#include <string>

namespace {

struct Chart {
    const char* file;      // base name of the description and its picture
    const char* reference; // stem of the reference files
    const char* name;
    int rows;
    int columns;
    const char* published; // the published tables, "_<edition>_nov2014.csv" appended
};

const Chart kCharts[] = {
    {"ColorCheckerClassic", "Classic", "ColorChecker Classic", 4, 6,
     "charts/colorchecker24_reference_lab_d50"},
    {"ColorCheckerDigitalSG", "DigitalSG", "ColorChecker Digital SG", 10, 14,
     "charts/colorcheckersg140_reference_lab_d50"},
};
// The editions as the published tables and the reference files name them.
struct Edition {
    const char* published;
    const char* file;
};
const Edition kEditions[] = {{"after", "Nov2014"}, {"before", "preNov2014"}};

// A published patch: its place on the chart as the reference file names it, and L*a*b* as text.
struct PublishedPatch {
    std::string location;
    std::string lab[3];
};

// The published table in reading order (row by row, columns left to right). The 24-patch table
// names rows and columns by number (location: row letter, column number); the 140-patch table
// names each patch (column letter, row number).
std::vector<PublishedPatch> published(const Chart& chart, const Edition& edition) {
    const PublishedCsv csv = PublishedCsv::read(std::string(chart.published) + "_" +
                                                edition.published + "_nov2014.csv");
    std::vector<PublishedPatch> patches(csv.rows.size());
    const bool named = csv.column("patch") < csv.header.size();
    for (const auto& row : csv.rows) {
        const int r = std::stoi(row[csv.column("row")]) - 1;
        const int c = std::stoi(row[csv.column("col")]) - 1;
        const size_t at = size_t(r * chart.columns + c);
        if (at >= patches.size())
            continue;
        patches[at].location = named ? row[csv.column("patch")]
                                     : std::string(1, char('A' + r)) + std::to_string(c + 1);
        for (int i = 0; i < 3; ++i)
            patches[at].lab[i] = row[csv.column(std::string(1, "Lab"[i]))];
    }
    return patches;
}

class ShippedTargets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DataFolders::installTemplates(VELMOR_SHIPPED_TEMPLATES).isEmpty());
    }
    static QString reference(const Chart& chart, const Edition& edition) {
        return zv_Application::getReferencesPath() + '/' + chart.reference + '_' + edition.file +
               ".txt";
    }
    TemplatesHome home_;
};

TEST_F(ShippedTargets, DescriptionsNameTheChartAndItsNewerReference) {
    for (const Chart& chart : kCharts) {
        SCOPED_TRACE(chart.name);
        zv_targetInfo target;
        target.fromXMLText(zv_Application::getTargetsPath() + '/' + chart.file + ".xml");
        EXPECT_EQ(target.name, chart.name);
        EXPECT_EQ(target.model, chart.name);
        EXPECT_EQ(target.vendor, "X-Rite");
        EXPECT_EQ(target.rows, chart.rows);
        EXPECT_EQ(target.columns, chart.columns);
        EXPECT_EQ(target.patches, chart.rows * chart.columns);
        EXPECT_EQ(target.pages, 1);
        EXPECT_EQ(target.referenceFilePath, reference(chart, kEditions[0]));
        EXPECT_EQ(target.getImagePath(false), QString("Targets/") + chart.file + ".png");

        // Both editions load into a job as the chart's definition and reference.
        for (const Edition& edition : kEditions) {
            SCOPED_TRACE(edition.file);
            zv_Job job{QString(), QString()};
            auto* info = new zv_targetInfo;
            *info = target;
            info->referenceUrlToLocalPath(reference(chart, edition));
            job.targetInfos().append(info);
            ASSERT_TRUE(job.isTargetDataValid());
            const std::vector<PublishedPatch> patches = published(chart, edition);
            ASSERT_EQ(patches.size(), size_t(chart.rows * chart.columns));
            for (int r = 0; r < chart.rows; ++r) {
                for (int c = 0; c < chart.columns; ++c) {
                    const PatchIF* patch = job.getCurrentTarget()->patch(c, r);
                    ASSERT_NE(patch, nullptr);
                    const PublishedPatch& expected = patches[size_t(r * chart.columns + c)];
                    EXPECT_EQ(patch->name().toStdString(), expected.location);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(patch->lab(i), PublishedCsv::number(expected.lab[i]), 1e-4);
                }
            }
        }
    }
}

// Little CMS's CGATS reader finds the published numbers, to the last bits of a double (it keeps
// numbers as numbers, "49.70" comes back as 49.7, and rounds its own way while reading them).
TEST_F(ShippedTargets, LittleCmsReadsThePublishedValues) {
    for (const Chart& chart : kCharts) {
        for (const Edition& edition : kEditions) {
            SCOPED_TRACE(std::string(chart.name) + " " + edition.file);
            const std::vector<PublishedPatch> patches = published(chart, edition);
            ASSERT_EQ(patches.size(), size_t(chart.rows * chart.columns));
            const std::unique_ptr<void, void (*)(cmsHANDLE)> it8(
                cmsIT8LoadFromFile(nullptr, QFile::encodeName(reference(chart, edition)).constData()),
                cmsIT8Free);
            ASSERT_NE(it8, nullptr);
            ASSERT_EQ(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_SETS"), double(patches.size()));
            const char* const fields[3] = {"LAB_L", "LAB_A", "LAB_B"};
            for (size_t set = 0; set < patches.size(); ++set) {
                const int row = int(set);
                const char* location = cmsIT8GetDataRowCol(
                    it8.get(), row, cmsIT8FindDataFormat(it8.get(), "SAMPLE_LOC"));
                ASSERT_NE(location, nullptr);
                EXPECT_EQ(location, patches[set].location);
                for (int i = 0; i < 3; ++i) {
                    const int field = cmsIT8FindDataFormat(it8.get(), fields[i]);
                    EXPECT_DOUBLE_EQ(cmsIT8GetDataRowColDbl(it8.get(), row, field),
                                     PublishedCsv::number(patches[set].lab[i]))
                        << patches[set].location;
                }
            }
        }
    }
}

} // namespace
