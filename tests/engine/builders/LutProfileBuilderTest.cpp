/*
 * Checks the colour matrix, exponent search, primary corrections and table build by calling the
 * engine functions directly and inspecting what they leave in memory. The LutBuild fixture
 * simulates a camera shooting 140 synthetic spectra, writes measurement and reference files in
 * several variants, and reads one pair into the sets that build() hands to ComputeLutProfile. A
 * test changes run_->prefs or run_->options, or swaps the sets through readSets(), before it
 * builds, because the build takes its settings and sets at the call. Results then lie in data_,
 * gammas_, run_->results and the files of the dump folder.
 */
#include "builders/LutProfileBuilder.h"
#include "ProfileBuildSupport.h"
#include "PublishedCsv.h"
#include "TempDir.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "data/CgatsReader.h"
#include "models/PolyModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ComputeRGBToXYZMatrix, GivesThePublishedSrgbMatrix) {
    // IEC 61966-2-1: sRGB primaries with the D65 white, to four decimals.
    const float primaries[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
    const float published[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f,
                                0.0722f, 0.0193f, 0.1192f, 0.9505f};
    float matrix[9], white[3];
    ComputeRGBToXYZMatrix(matrix, white, primaries, 0.3127f, 0.3290f);
    // The matrix is stored row by row, so elements 3 to 5 give Y; they add up to 1 (0.2126 +
    // 0.7152 + 0.0722). The tolerance leaves room for the four-decimal rounding of the published
    // values.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(matrix[i], published[i], 2e-4) << i;
    // The white is scaled to Y = 100 while the matrix is scaled to 1: X = 100 * 0.3127 / 0.3290 =
    // 95.05, and Z = 100 * (1 - 0.3127 - 0.3290) / 0.3290 = 108.91.
    EXPECT_NEAR(white[0], 95.05f, 0.01f);
    EXPECT_FLOAT_EQ(white[1], 100.0f);
    EXPECT_NEAR(white[2], 108.9f, 0.01f);

    // Three points on the line x = y span no triangle, so no amounts of them can mix the white.
    // The matrix still holds the sRGB values here, so the zeros below must have been written by
    // this second call.
    const float collinear[6] = {0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f};
    ComputeRGBToXYZMatrix(matrix, white, collinear, 0.3127f, 0.3290f);
    for (float value : matrix)
        EXPECT_EQ(value, 0.0f);
}

class LutBuild : public ::testing::Test {
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body. The files come before run_ and
    // readSets(), which need their paths and contents.
    void SetUp() override {
        const std::string testdata = VELMOR_TESTDATA_DIR;
        const SimulatedCamera camera(testdata, "Nikon_D850_ssf_380_780_5nm.csv", "D50");
        ASSERT_TRUE(camera.valid());
        const SimulatedChart chart =
            SimulatedChart::make(camera, syntheticSpectra140(testdata), true);
        ASSERT_TRUE(
            writeProfilingFiles(dir_.file("m.txt"), dir_.file("r.txt"), chart.rgb, chart.lab, {}));
        // Spectra at 10 nm: a spectral model has no more bands than terms.
        std::vector<std::vector<double>> spectra10;
        for (const auto& s : chart.spectra) {
            spectra10.emplace_back();
            // From 380 to 780 nm by 5 nm there are 81 values; taking indices 0, 2, ... 80 keeps 41
            // of them, one for every 10 nm.
            for (size_t i = 0; i < s.size(); i += 2)
                spectra10.back().push_back(s[i]);
        }
        // m.txt is written again with the same camera values, so one measurement file pairs with
        // r.txt, spectral.txt and spectral5.txt alike.
        ASSERT_TRUE(writeProfilingFiles(dir_.file("m.txt"), dir_.file("spectral.txt"), chart.rgb,
                                        chart.lab, spectra10));
        ASSERT_TRUE(writeProfilingFiles(dir_.file("m.txt"), dir_.file("spectral5.txt"), chart.rgb,
                                        chart.lab, chart.spectra));
        // Four shots of 38 colours: a table, but of order 3, whose 19 terms cannot carry the
        // 41 bands of a spectral model.
        std::vector<std::array<double, 3>> rgb, lab;
        std::vector<std::vector<double>> spectra;
        // This makes 152 rows, more than the 140 of the full chart, yet only 38 of them differ.
        // The number of rows alone would not show how little the data can carry.
        for (int shot = 0; shot < 4; ++shot)
            for (size_t i = 0; i < 38; ++i) {
                rgb.push_back(chart.rgb[i]);
                lab.push_back(chart.lab[i]);
                spectra.push_back(spectra10[i]);
            }
        ASSERT_TRUE(writeProfilingFiles(dir_.file("mFew.txt"), dir_.file("spectralFew.txt"), rgb,
                                        lab, spectra));
        run_ = std::make_unique<RunRequest>(dir_.file("m.txt"), dir_.file("r.txt"),
                                            dir_.file("lut.icc"), 3, false, false);
        readSets("m.txt", "r.txt");
    }
    // GoogleTest calls this even after SetUp() failed, when data_ is still as its initialiser left
    // it. Tests that fill a ProfileData of their own have to free that one themselves.
    void TearDown() override { FreeProfileTables(&data_); }

    // The working sets of build() from two of the fixture's files.
    void readSets(const char* measurement, const char* reference) {
        // A failed ASSERT returns from this helper only. A test that calls it directly is marked
        // as failed but runs on with the sets as they are.
        ASSERT_EQ(ReadCGATSMeasurements(dir_.file(measurement).c_str(), measurement_), 0);
        ASSERT_EQ(ReadCGATSMeasurements(dir_.file(reference).c_str(), reference_), 0);
        measurement_.dataSpace = MeasurementSet::kRGB;
        measurement_.channelCount = 3;
    }

    int16_t build() {
        // The last argument takes the progress callbacks; null runs the build without any, and the
        // abort test passes its own there.
        return ComputeLutProfile(reference_, &data_, gammas_, measurement_, run_->output.c_str(),
                                 &run_->prefs, &run_->options, &run_->results, nullptr);
    }

    // Declared first and so destroyed last, after the request that was made from its paths.
    TempDir dir_;
    std::unique_ptr<RunRequest> run_;
    MeasurementSet measurement_, reference_;
    ProfileData data_{};
    float gammas_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

TEST_F(LutBuild, OrderOneMakesAMatrixProfileWithoutDump) {
    run_->prefs.poly_quality = 1;
    run_->options.dumpFolder = dir_.path().c_str();
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(data_.pcs, FourCC("XYZ "));
    EXPECT_EQ(data_.lut[0].grid, nullptr);
    // The dump folder is set above, so the missing file comes from the order of the model and not
    // from a missing option.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("CamData.CIE")));
    EXPECT_GT(data_.modelMatrix[4], 0.0);
    EXPECT_STREQ(data_.description, "lut.icc");
}

TEST_F(LutBuild, HigherOrderMakesTheLabGridAndTheDump) {
    run_->options.dumpFolder = dir_.path().c_str();
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(data_.pcs, FourCC("Lab "));
    ASSERT_NE(data_.lut[0].grid, nullptr);
    EXPECT_EQ(data_.lut[0].gridPoints, 33);
    // 33 * 33 * 33 = 35937 nodes with three 16-bit values each make 215622 bytes.
    EXPECT_EQ(data_.lut[0].gridBytes, 33u * 33 * 33 * 3 * 2);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("CamData.CIE")));
    ASSERT_NE(data_.targetText, nullptr);
    EXPECT_NE(std::string(data_.targetText).find("UniqueCameraModel"), std::string::npos);
    // The exponent search stays within its candidates.
    for (int c = 0; c < 3; ++c) {
        // Neither 0.7 nor 2.7 has an exact float value, so the slack admits a candidate that lies
        // on the end of the range.
        EXPECT_GE(gammas_[c], 0.7f - 1e-6f);
        EXPECT_LE(gammas_[c], 2.7f + 1e-6f);
    }
    EXPECT_GT(run_->results.values[0], 0.0f);
    EXPECT_GE(run_->results.values[1], run_->results.values[0]);
}

// Spectra at 10 nm, and at 5 nm, which the build takes to 10 nm: more bands than the
// polynomial's terms would leave the spectral model underdetermined.
TEST_F(LutBuild, SpectralReferenceLeavesItsSpectralModel) {
    for (const char* file : {"spectral.txt", "spectral5.txt"}) {
        SCOPED_TRACE(file);
        MeasurementSet spectral, measurement;
        ASSERT_EQ(ReadCGATSMeasurements(dir_.file(file).c_str(), spectral), 0);
        ASSERT_TRUE(spectral.spectral);
        // Each pass builds from its own copy, so whatever the first build does to its set cannot
        // reach the second.
        ASSERT_EQ(measurement_.copyTo(measurement), 0);
        ProfileData data{};
        float gammas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        run_->options.dumpFolder = dir_.path().c_str();
        // Without this, the file left by the first pass would satisfy the check in the second.
        std::filesystem::remove(dir_.file("RGB2Spectrum.txt"));
        // EXPECT rather than ASSERT from here on: a fatal failure would return before
        // FreeProfileTables() and leak the tables of this local ProfileData.
        EXPECT_EQ(ComputeLutProfile(spectral, &data, gammas, measurement, run_->output.c_str(),
                                    &run_->prefs, &run_->options, &run_->results, nullptr),
                  0);
        EXPECT_TRUE(std::filesystem::exists(dir_.file("RGB2Spectrum.txt")));
        EXPECT_NE(data.lut[0].grid, nullptr);
        EXPECT_LT(run_->results.values[0], 3.0f);
        FreeProfileTables(&data);
    }
}

// CIE L*a*b* (D50, 2 degree) of a reflectance sampled from `start` nm by `step` nm, weighted
// with the published D50 and CIE 1931 tables at those wavelengths.
std::array<double, 3> publishedLab(const std::vector<double>& reflectance, int start, int step) {
    const PublishedCsv observer = PublishedCsv::read("cie/cmf_cie1931_2deg_380_780_5nm.csv");
    const PublishedCsv d50 = PublishedCsv::read("cie/illuminants/D50.csv");
    double XYZ[3] = {}, white[3] = {};
    for (std::size_t band = 0; band < reflectance.size(); ++band) {
        const int w = start + step * static_cast<int>(band);
        // The observer table starts at 380 nm and the D50 table at 300 nm, both in 5 nm rows. With
        // start 380 and step 10, band 2 is 400 nm: row 4 of the observer and row 20 of D50.
        // Wavelengths must be multiples of 5 and not below 380, or the unsigned index wraps.
        const std::size_t o = static_cast<std::size_t>(w - 380) / 5;
        const std::size_t d = static_cast<std::size_t>(w - 300) / 5;
        const double power = d50.number(d, "relative_power");
        const double bars[3] = {observer.number(o, "xbar"), observer.number(o, "ybar"),
                                observer.number(o, "zbar")};
        for (int c = 0; c < 3; ++c) {
            XYZ[c] += reflectance[band] * power * bars[c];
            // The white is summed over the same bands with the same weights, so a reflectance of 1
            // throughout gives ratios of 1 and L* = 100, with no further scale factor.
            white[c] += power * bars[c];
        }
    }
    // The two branches meet at t = 216/24389: the cube root is 6/29, and the line gives (8 + 16) /
    // 116, which is the same 0.2069.
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    const double fx = f(XYZ[0] / white[0]), fy = f(XYZ[1] / white[1]), fz = f(XYZ[2] / white[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// A spectral model with the secondary model merged in also leaves the reflectance it predicts
// at every node, one 16-bit value per band (0 to 100 %), in a second 'mft2' record that no
// writer writes; the L*a*b* table holds the colours of those reflectances.
TEST_F(LutBuild, SpectralModelLeavesItsReflectanceTable) {
    for (const uint8_t merge : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(merge ? "merged" : "not merged");
        // Read afresh in each pass, so the unmerged build does not start from sets that the merged
        // one has worked on.
        readSets("m.txt", "spectral.txt");
        ASSERT_TRUE(reference_.spectral);
        run_->prefs.merge_transform_with_alt = merge;
        ProfileData data{};
        float gammas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        ASSERT_EQ(ComputeLutProfile(reference_, &data, gammas, measurement_, run_->output.c_str(),
                                    &run_->prefs, &run_->options, &run_->results, nullptr),
                  0);
        const LutRecord& table = data.lut[1];
        EXPECT_EQ(data.lutUsed[1], 0) << "not an A2B1 element";
        if (!merge) {
            EXPECT_EQ(table.grid, nullptr);
            FreeProfileTables(&data);
            continue;
        }
        ASSERT_NE(table.grid, nullptr);
        EXPECT_EQ(table.spectral, 1);
        EXPECT_EQ(table.type, FourCC("mft2"));
        EXPECT_EQ(table.inputChannels, 3);
        EXPECT_EQ(table.gridPoints, 33);
        const int bands = 41; // 380 to 780 nm by 10 nm
        ASSERT_EQ(table.outputChannels, bands);
        ASSERT_EQ(table.gridBytes, 33u * 33 * 33 * bands * 2);
        int compared = 0;
        for (const auto& node : std::vector<std::array<int, 3>>{
                 {8, 8, 8}, {16, 16, 16}, {24, 24, 24}, {16, 8, 4}, {4, 12, 20}, {20, 16, 8}}) {
            SCOPED_TRACE(std::to_string(node[0]) + "," + std::to_string(node[1]) + "," +
                         std::to_string(node[2]));
            // The first channel varies slowest: node {16, 8, 4} is (16 * 33 + 8) * 33 + 4 = 17692.
            // The index serves both tables, as each has 33 points per channel.
            const std::size_t index = (node[0] * 33 + node[1]) * 33 + node[2];
            std::vector<double> reflectance;
            for (int band = 0; band < bands; ++band)
                reflectance.push_back(table.grid[index * bands + band] / 65535.0);
            if (*std::max_element(reflectance.begin(), reflectance.end()) >= 1.0)
                continue; // clipped at 100 %, where the L*a*b* table is not
            const uint16_t* lab = &data.lut[0].grid[index * 3];
            const std::array<double, 3> expected = publishedLab(reflectance, 380, 10);
            // In this 16-bit encoding 65280 stands for L* = 100, and a* and b* have their zero at
            // 32768 with 256 steps to the unit, so 33024 means 1.
            EXPECT_NEAR(lab[0] * 100.0 / 65280.0, expected[0], 0.5);
            EXPECT_NEAR((lab[1] - 32768.0) / 256.0, expected[1], 0.5);
            EXPECT_NEAR((lab[2] - 32768.0) / 256.0, expected[2], 0.5);
            ++compared;
        }
        // Clipped nodes are skipped, so at least three of the six must remain; otherwise the test
        // could pass without comparing anything.
        EXPECT_GE(compared, 3);
        FreeProfileTables(&data);
    }
}

// Repeated shots of few colours: the table's model has too few terms for the bands, so it is
// fitted to the spectra's XYZ and leaves no spectral model.
TEST_F(LutBuild, FewSpectralColoursGiveATableFromTheirXYZ) {
    // Replaces the sets that SetUp() read from m.txt and r.txt.
    readSets("mFew.txt", "spectralFew.txt");
    ASSERT_TRUE(reference_.spectral);
    run_->options.dumpFolder = dir_.path().c_str();
    ASSERT_EQ(build(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("RGB2Spectrum.txt")));
    EXPECT_NE(data_.lut[0].grid, nullptr);
    EXPECT_GT(run_->results.values[0], 0.0f);
    EXPECT_LT(run_->results.values[0], 3.0f);
}

TEST_F(LutBuild, AbortAtTheFirstPollStopsTheBuild) {
    // The second callback returns 1 at its very first call, which asks for the stop. A lambda
    // without captures converts to a plain function pointer.
    ProgressCallbacks callbacks{nullptr, [] { return 1; }, 0, 100, 100};
    EXPECT_EQ(ComputeLutProfile(reference_, &data_, gammas_, measurement_, run_->output.c_str(),
                                &run_->prefs, &run_->options, &run_->results, &callbacks),
              EngineResult::Aborted);
}

// Patches along each channel at full scale and a quarter, whose XYZ follow the device values
// raised to 1.5: 0.25^1.5 = 0.125 exactly, so the fit with the exponents 1.5 leaves no
// difference at all, and every other candidate leaves some.
TEST(FitExponentsLut, AFitWithoutDifferenceIsTheBest) {
    // 63.75 is 255 / 4 and exact in binary, so the device ratio is exactly 0.25.
    const float levels[2] = {255.0f, 63.75f};
    const float primaries[3][3] = {
        {40.0f, 20.0f, 2.0f}, {30.0f, 60.0f, 10.0f}, {20.0f, 10.0f, 90.0f}};
    MeasurementSet device, reference;
    ASSERT_EQ(device.allocate(6), 0);
    ASSERT_EQ(reference.allocate(6), 0);
    device.dataSpace = MeasurementSet::kRGB;
    device.channelCount = 3;
    reference.dataSpace = MeasurementSet::kXYZ;
    reference.channelCount = 3;
    for (int channel = 0; channel < 3; ++channel)
        for (int level = 0; level < 2; ++level) {
            // Patches 0 and 1 belong to the first channel, 2 and 3 to the second, 4 and 5 to the
            // third, full scale before the quarter. The other two channels stay at the zero of the
            // fresh record.
            const int k = 2 * channel + level;
            device.records[k] = MeasurementRecord{};
            reference.records[k] = MeasurementRecord{};
            device.records[k].device[channel] = levels[level];
            // 0.125 is a power of two, so scaling a primary by it adds no rounding, and the fit
            // can reach a difference of exactly 0.
            const float linear = level == 0 ? 1.0f : 0.125f;
            for (int c = 0; c < 3; ++c)
                reference.records[k].XYZ[c] = primaries[channel][c] * linear;
            XYZToLabD50(reference.records[k].XYZ, reference.records[k].Lab);
        }
    int16_t code = 0;
    PolyModel model(1, code);
    ASSERT_EQ(code, 0);
    float best[3], statistics[2];
    ASSERT_EQ(FitExponentsLut(device, model, reference, best, statistics, 0, nullptr), 0);
    EXPECT_FLOAT_EQ(best[0], 1.5f);
    EXPECT_FLOAT_EQ(best[1], 1.5f);
    EXPECT_FLOAT_EQ(best[2], 1.5f);
    // Compared exactly: the search has to accept 0 as a real result and the best one, not take it
    // for a figure that has yet to be set.
    EXPECT_EQ(statistics[0], 0.0f);
    EXPECT_EQ(statistics[1], 0.0f);
}

TEST(BuildPrimaryCorrections, RefusesSetsThatAreNotRgb) {
    int16_t code = 0;
    PolyModel model(1, code);
    ASSERT_EQ(code, 0);
    MeasurementSet primaries;
    // The test allocates no records for this set, so the refusal has to rest on the set's
    // description and not on patch data.
    primaries.dataSpace = MeasurementSet::kCMYK;
    LabCorrectionTable table{};
    EXPECT_EQ(BuildPrimaryCorrections(table, model, primaries), EngineResult::NotUsable);
}

} // namespace
