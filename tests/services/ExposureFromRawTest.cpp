// What a raw file's exposure tags become in the report and in the profile's private data: a tag
// of 0, or an APEX value that gives 1 s or f/1 only because it is 0, is no data; real values,
// a real 1 s at f/8 among them, stay. Each field is judged by its own tags.
#include "CfaDngWriter.h"
#include "Image.h"
#include "TempDir.h"
#include "zv_Job.h"
#include "zv_Report.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ExposureCase {
    const char* name;
    bool exposureData;
    uint32_t exposureNumerator, exposureDenominator, fNumberTenths;
    uint16_t iso;
    uint32_t focalTenths;
    std::optional<double> apexShutter, apexAperture;
    // Report cells, and the private data's fields ("" when it must hold none).
    const char* exposureCell;
    const char* fStopCell;
    const char* isoCell;
    const char* focalCell;
    const char* exposureField;
    const char* fNumberField;
};

// The value of <tag> in the image information text, "" when absent.
std::string field(const QString& xml, const char* tag) {
    const QString open = QStringLiteral("<%1>").arg(QLatin1String(tag));
    const int start = xml.indexOf(open);
    if (start < 0)
        return {};
    const int from = start + open.size();
    return xml.mid(from, xml.indexOf(QLatin1Char('<'), from) - from).toStdString();
}

TEST(ExposureFromRaw, TagsOfZeroAndApexPlaceholdersAreNoData) {
    const ExposureCase cases[] = {
        // The DNG of the report: exposure time and f-number 0, APEX values 0, no ISO or focal
        // length.
        {"tags 0, APEX 0", true, 0, 1, 0, 0, 0, 0.0, 0.0, "?", "?", "?", "?", "", ""},
        {"tags 0, no APEX", true, 0, 1, 0, 0, 0, {}, {}, "?", "?", "?", "?", "", ""},
        {"no tags, APEX 0", false, 0, 0, 0, 0, 0, {}, {}, "?", "?", "?", "?", "", ""},
        // A real 1 s at f/8: the APEX shutter speed is 0 there too.
        {"1 s at f/8", true, 1, 1, 80, 100, 350, 0.0, 6.0, "1", "8", "100", "35", "1", "8"},
        {"1/125 s at f/5.6", true, 1, 125, 56, 200, 500, 6.97, 4.97, "1/125", "5.6", "200", "50",
         "1/125", "5.6"},
        // One field without data beside one with: each is judged by its own tags.
        {"time 0, f/8", true, 0, 1, 80, 400, 500, 0.0, 6.0, "?", "8", "400", "50", "", "8"},
        {"1/60 s, f-number 0", true, 1, 60, 0, 400, 500, 5.9, 0.0, "1/60", "?", "400", "50", "1/60",
         ""},
        {"f/8, APEX aperture 0", true, 1, 60, 80, 400, 500, 5.9, 0.0, "1/60", "8", "400", "50",
         "1/60", "8"},
        // Only APEX values, real ones: they are used.
        {"APEX 7 and 6 only", false, 0, 0, 0, 0, 0, 7.0, 6.0, "1/128", "8", "?", "?", "1/128", "8"},
    };
    TempDir dir;
    for (const ExposureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CfaDngSettings settings;
        settings.width = 64;
        settings.height = 48;
        settings.exposureData = c.exposureData;
        settings.exposureNumerator = c.exposureNumerator;
        settings.exposureDenominator = c.exposureDenominator;
        settings.fNumberTenths = c.fNumberTenths;
        settings.iso = c.iso;
        settings.focalLengthTenths = c.focalTenths;
        settings.apexShutterSpeed = c.apexShutter;
        settings.apexAperture = c.apexAperture;
        const std::string path = dir.file("shot.dng");
        ASSERT_TRUE(CfaDngWriter::write(path, settings));
        Image image;
        ASSERT_EQ(image.loadImage(QString::fromStdString(path), false), Image::imageLoaded);

        zv_ReportStatistics record;
        record.imageInfos = {image.info()};
        zv_Report report;
        report.setStatistics(record);
        EXPECT_EQ(report.lookupSymbol("EXPOSURETIME", 0, nullptr), c.exposureCell);
        EXPECT_EQ(report.lookupSymbol("FSTOPS", 0, nullptr), c.fStopCell);
        EXPECT_EQ(report.lookupSymbol("ISOSPEED", 0, nullptr), c.isoCell);
        EXPECT_EQ(report.lookupSymbol("FOCALLENGTH", 0, nullptr), c.focalCell);

        const QString xml =
            zv_Job::makeImageInfoXMLString(QStringLiteral("shot.dng"), image.info());
        EXPECT_EQ(field(xml, "exposureTime"), c.exposureField) << xml.toStdString();
        EXPECT_EQ(field(xml, "fNumber"), c.fNumberField) << xml.toStdString();
        // The APEX values are never stored apart: the fields above say it all.
        EXPECT_EQ(field(xml, "shutterSpeed"), "") << xml.toStdString();
        EXPECT_EQ(field(xml, "aperture"), "") << xml.toStdString();
    }
}

} // namespace
