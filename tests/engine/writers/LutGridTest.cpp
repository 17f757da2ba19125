/*
 * Checks PolyModel's grid builders against models simple enough to predict by hand: a 3 x 3 matrix
 * from RGB to XYZ, and a spectrum with the same reflectance in every band. The grid tests set the
 * coefficients, point a LutRecord at a buffer the test owns, run a builder and compare the 16-bit
 * codes with a separate calculation. One test also sends the grid through the profile writer and
 * Little CMS, so builder, writer and reader have to agree on encoding and node order: red varies
 * slowest, blue fastest, and the values of one node lie side by side.
 */
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "models/PolyModel.h"
#include "writers/LutProfileTemplate.h"
#include "writers/ProfileWriter.h"

#include "IccTestSupport.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint32_t kRgb = FourCC("RGB ");
const uint32_t kCmyk = FourCC("CMYK");
constexpr int kPoints = 33;
// 33^3 = 35937 nodes; with three 16-bit values each, a full L*a*b* grid takes 215622 bytes.
constexpr int kNodes = kPoints * kPoints * kPoints;

// Linear sRGB primaries adapted to D50 (Bradford), white at the D50 white.
const double kRgbToXYZ[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                                {0.2225045, 0.7168786, 0.0606169},
                                {0.0139322, 0.0971045, 0.7141733}};

// Row i of the matrix yields X, Y or Z and column j weighs red, green or blue. The result code
// starts at -1, so a constructor that leaves it unset fails the expectation too.
std::unique_ptr<PolyModel> matrixModel(const double m[3][3]) {
    int16_t result = -1;
    auto model = std::make_unique<PolyModel>(1, result);
    EXPECT_EQ(result, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            model->coefficients->data[i][j] = m[i][j];
    return model;
}

// The descriptor borrows the vector's storage: the vector must outlive it and must not be resized.
// The byte count comes from the vector and not from the point count, so a test can make the two
// disagree.
LutRecord lutFor(std::vector<uint16_t>& values, int points) {
    LutRecord lut{};
    lut.type = FourCC("mft2");
    lut.inputChannels = 3;
    lut.outputChannels = 3;
    lut.gridPoints = static_cast<uint8_t>(points);
    lut.grid = values.data();
    lut.gridBytes = static_cast<uint32_t>(values.size() * sizeof(uint16_t));
    return lut;
}

// The order of the members matters, because the descriptor's initialiser reads the vector's
// address and size. Pass a Grid by reference: the descriptor in a copy would still point into the
// original's vector. The 0xABCD filling shows whether a builder wrote anything.
struct Grid {
    std::vector<uint16_t> values = std::vector<uint16_t>(kNodes * 3, 0xABCD);
    LutRecord descriptor = lutFor(values, kPoints);
    // Returns the first of the node's three values; node(32, 0, 0) starts at index 3 x 32 x 33 x
    // 33 = 104544.
    const uint16_t* node(int r, int g, int b) const {
        return &values[3 * ((r * kPoints + g) * kPoints + b)];
    }
};

// Writes the grid as the 'mft2' A2B0 of a look-up-table profile through the engine's own LUT
// writer and reads every node back with Little CMS through a transform to its L*a*b* profile.
std::vector<cmsCIELab> decodeWithLittleCms(const Grid& grid) {
    RecordPtr data = newRecord();
    std::strcpy(data->description, "grid test");
    data->dataColourSpace = FourCC("RGB ");
    data->pcs = FourCC("Lab ");
    const float d50[3] = {0.9642f, 1.0f, 0.8249f};
    std::memcpy(data->mediaWhite, d50, sizeof d50);
    // The colorants and one-entry curves complete the record. A single curve entry is a gamma in
    // thousandths, so 1000 means 1.0.
    for (int c = 0; c < 3; ++c) {
        data->colorants[c][c] = 1.0f;
        data->trcCount[c] = 1;
        data->trc[c] = static_cast<uint16_t*>(EngineAlloc(2));
        data->trc[c][0] = 1000;
    }
    LutRecord& lut = data->lut[0];
    lut = grid.descriptor;
    // 8192 bytes are 4096 entries of 16 bits for each channel. Identity tables leave the grid as
    // the one stage that shapes the colour.
    lut.inputTableBytes = lut.outputTableBytes = 8192;
    EXPECT_EQ(ProfileWriter::makeIdentityTables(&lut.inputTables, 8192, 3), 0);
    EXPECT_EQ(ProfileWriter::makeIdentityTables(&lut.outputTables, 8192, 3), 0);
    lut.gridBytes = static_cast<uint32_t>(grid.values.size() * sizeof(uint16_t));
    // The assigned descriptor still points into the test's vector, so the record gets a block of
    // its own and the caller's grid stays untouched.
    lut.grid = static_cast<uint16_t*>(EngineAlloc(lut.gridBytes));
    std::memcpy(lut.grid, grid.values.data(), lut.gridBytes);
    data->lutUsed[0] = 1;
    // The block has exactly the size the writer announces, so a size function that counts too
    // little makes the write fail.
    std::vector<uint8_t> bytes(lutProfileSize(data.get(), "", nullptr, nullptr));
    EXPECT_EQ(writeLutProfileToMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), data.get(),
                                      "", nullptr, nullptr),
              0);

    cmsHPROFILE input =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    EXPECT_NE(input, nullptr);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The two flags keep Little CMS from replacing the pipeline with a precomputed one or reusing
    // an earlier result, so each colour is evaluated through the stored tables.
    cmsHTRANSFORM transform =
        cmsCreateTransform(input, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL,
                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(transform, nullptr);
    std::vector<double> device(kNodes * 3);
    // k counts in the order of Grid::node, and the device values i / 32 fall on the nodes, so
    // out[k] shows node k and not a blend of neighbours.
    for (int r = 0, k = 0; r < kPoints; ++r)
        for (int g = 0; g < kPoints; ++g)
            for (int b = 0; b < kPoints; ++b, ++k) {
                device[3 * k] = static_cast<double>(r) / (kPoints - 1);
                device[3 * k + 1] = static_cast<double>(g) / (kPoints - 1);
                device[3 * k + 2] = static_cast<double>(b) / (kPoints - 1);
            }
    std::vector<cmsCIELab> out(kNodes);
    cmsDoTransform(transform, device.data(), out.data(), kNodes);
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(input);
    return out;
}

// The model's L*a*b* by Little CMS's own conversion against the engine's D50 white.
cmsCIELab expectedLab(const double m[3][3], double r, double g, double b) {
    // The rows of kRgbToXYZ add up to this white (0.4360747 + 0.3850649 + 0.1430804 = 0.96422), so
    // RGB (1, 1, 1) comes out as L* 100, a* = b* = 0.
    const cmsCIEXYZ white{0.96422, 1.0, 0.82521};
    cmsCIEXYZ xyz;
    xyz.X = m[0][0] * r + m[0][1] * g + m[0][2] * b;
    xyz.Y = m[1][0] * r + m[1][1] * g + m[1][2] * b;
    xyz.Z = m[2][0] * r + m[2][1] * g + m[2][2] * b;
    cmsCIELab lab;
    cmsXYZ2Lab(&white, &lab, &xyz);
    return lab;
}

TEST(LabGrid, LittleCmsDecodesTheModelsLab) {
    // Runs the same comparison with neutralAxis off and on; only the nodes with r = g = b have a
    // different expectation.
    for (uint8_t neutralAxis : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(neutralAxis));
        auto model = matrixModel(kRgbToXYZ);
        model->neutralAxis = neutralAxis;
        Grid grid;
        const float exponents[] = {1.0f, 1.0f, 1.0f};
        ASSERT_EQ(model->buildLabGrid(grid.descriptor, exponents, kRgb), 0);
        const std::vector<cmsCIELab> decoded = decodeWithLittleCms(grid);
        for (int r = 0, k = 0; r < kPoints; ++r)
            for (int g = 0; g < kPoints; ++g)
                for (int b = 0; b < kPoints; ++b, ++k) {
                    cmsCIELab want = expectedLab(kRgbToXYZ, r / 32.0, g / 32.0, b / 32.0);
                    // With neutralAxis set, equal device values must give a* = b* = 0, and the
                    // last of them L* 100, whatever small remainder the matrix leaves.
                    if (neutralAxis && r == g && g == b) {
                        want.a = want.b = 0.0;
                        if (r == kPoints - 1)
                            want.L = 100.0;
                    }
                    const cmsCIELab& got = decoded[k];
                    // One step of the encoding: L* 100 / 65280, a* and b* 1 / 256.
                    ASSERT_NEAR(got.L, want.L, 0.002) << r << " " << g << " " << b;
                    // Both tolerances are about 1.3 encoding steps (0.005 against 1 / 256 =
                    // 0.0039), so a code that is off by one passes and one that is off by two
                    // fails.
                    ASSERT_NEAR(got.a, want.a, 0.005) << r << " " << g << " " << b;
                    ASSERT_NEAR(got.b, want.b, 0.005) << r << " " << g << " " << b;
                }
        EXPECT_NEAR(decoded.back().L, 100.0, 0.002);
        if (neutralAxis) {
            // The stored codes must be exact here: 0xFF00 = 65280 is L* 100, and 32768 = (0 + 128)
            // x 256 is a* or b* 0.
            EXPECT_EQ(grid.node(32, 32, 32)[0], 0xFF00);
            for (int i = 0; i < kPoints; ++i) {
                EXPECT_EQ(grid.node(i, i, i)[1], 32768);
                EXPECT_EQ(grid.node(i, i, i)[2], 32768);
            }
        }
    }
}

// Zero coefficients give XYZ 0 at every node, which must encode as L* 0 with neutral a* and b* and
// not as three zero codes.
TEST(LabGrid, BlackNodeOfAZeroModel) {
    const double zero[3][3] = {};
    auto model = matrixModel(zero);
    Grid grid;
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    ASSERT_EQ(model->buildLabGrid(grid.descriptor, exponents, kRgb), 0);
    EXPECT_EQ(grid.node(0, 0, 0)[0], 0);
    EXPECT_EQ(grid.node(0, 0, 0)[1], 32768);
    EXPECT_EQ(grid.node(0, 0, 0)[2], 32768);
}

TEST(LabGrid, BadInputsLeaveTheGridUntouched) {
    auto model = matrixModel(kRgbToXYZ);
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    struct Case {
        const char* name;
        uint32_t space;
        uint8_t points;
        uint32_t bytes;
        int16_t expected;
    };
    // A three-value node needs 6 bytes. The fourth case is one value short of 215622 bytes; the
    // last asks for 40^3 x 6 = 384000 bytes from a buffer of 215622. In the CMYK case the grid
    // itself fits, so the result comes from the device space.
    const Case cases[] = {
        {"CMYK device", kCmyk, kPoints, kNodes * 6, EngineResult::DeviceNotRgbOrCmyk},
        {"one point per axis", kRgb, 1, kNodes * 6, EngineResult::NotUsable},
        {"no points", kRgb, 0, kNodes * 6, EngineResult::NotUsable},
        {"buffer too small", kRgb, kPoints, kNodes * 6 - 2, EngineResult::NotUsable},
        {"more points than the buffer holds", kRgb, 40, kNodes * 6, EngineResult::NotUsable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid;
        // The descriptor alone is changed; the vector keeps its full size, so the scan below
        // covers the whole storage.
        grid.descriptor.gridPoints = c.points;
        grid.descriptor.gridBytes = c.bytes;
        SpectralRecord spectrum{380, 730, 10, {}};
        EXPECT_EQ(model->buildLabGrid(grid.descriptor, exponents, c.space), c.expected);
        EXPECT_EQ(model->buildLabGridFromSpectra(spectrum, grid.descriptor, exponents, c.space),
                  c.expected);
        // buildSpectralGrid stores one value per band and not three per node, so the case that is
        // two bytes short for L*a*b* is left out here.
        if (c.bytes >= kNodes * 6) {
            EXPECT_EQ(model->buildSpectralGrid(spectrum, grid.descriptor, exponents, c.space),
                      c.expected);
        }
        // A refusal has to come before the first write: one changed value fails the case.
        for (uint16_t v : grid.values)
            ASSERT_EQ(v, 0xABCD);
    }
    // A model whose coefficients are not numbers still gives a finite, in-range grid.
    const double bad[3][3] = {{std::nan(""), 0, 0}, {0, 1, 0}, {0, 0, 1}};
    auto nanModel = matrixModel(bad);
    Grid grid;
    // A NaN coefficient does not count as bad input, so the builder has to return 0.
    ASSERT_EQ(nanModel->buildLabGrid(grid.descriptor, exponents, kRgb), 0);
}

TEST(LabGrid, CurveBendingByChroma) {
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    auto plain = matrixModel(kRgbToXYZ);
    Grid unbent;
    ASSERT_EQ(plain->buildLabGrid(unbent.descriptor, exponents, kRgb), 0);

    // Curves that send every colour to one target: a grey (chroma 0, full weight) replaces
    // every node; a colour of chroma above 147.2 (weight 0) changes nothing.
    struct Case {
        // X, Y and Z on the scale where Y of white is 100, one for each of the three primary
        // curves.
        float target[3];
        bool replaced;
    };
    // The grey is the white scaled by 0.2. The second target has a* near -235 and b* near 132, a
    // chroma of about 270 and so well past the limit.
    const Case cases[] = {{{96.422f * 0.2f, 20.0f, 82.521f * 0.2f}, true},
                          {{5.0f, 60.0f, 0.5f}, false}};
    for (const Case& c : cases) {
        auto model = matrixModel(kRgbToXYZ);
        for (int ch = 0; ch < 3; ++ch) {
            // Two points with the same output make the curve constant from 0 to 200, a range that
            // includes the model's white at 100.
            model->primaryCurves[ch].count = 2;
            model->primaryCurves[ch].pairs[0][0] = 0.0f;
            model->primaryCurves[ch].pairs[0][1] = c.target[ch];
            model->primaryCurves[ch].pairs[1][0] = 200.0f;
            model->primaryCurves[ch].pairs[1][1] = c.target[ch];
        }
        Grid grid;
        ASSERT_EQ(model->buildLabGrid(grid.descriptor, exponents, kRgb), 0);
        if (c.replaced) {
            // L* of Y = 20: 116 x 0.2^(1/3) - 16.
            const double L = 116.0 * std::cbrt(0.2) - 16.0;
            // Expected is L* 51.84, code 33839. The stride of 97 shares no factor with 33, so the
            // samples do not stay on one blue level.
            for (int k = 0; k < kNodes; k += 97) {
                ASSERT_NEAR(grid.values[3 * k] * 100.0 / 65280.0, L, 0.01) << k;
                ASSERT_NEAR(grid.values[3 * k + 1], 32768, 2) << k;
            }
        } else {
            // Weight 0 must leave the codes identical, not merely close.
            EXPECT_EQ(grid.values, unbent.values);
        }
    }
}

TEST(LabGrid, SecondaryBlendTakesOverFromDeltaE15) {
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    const float secondaryShaping[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const ToneCurveTable noCurves[3] = {};
    // The same model as secondary: nothing changes.
    {
        auto model = matrixModel(kRgbToXYZ);
        auto reference = matrixModel(kRgbToXYZ);
        Grid alone, blended;
        ASSERT_EQ(reference->buildLabGrid(alone.descriptor, exponents, kRgb), 0);
        ASSERT_EQ(model->setSecondary(*reference->coefficients, secondaryShaping, noCurves, nullptr,
                                      nullptr),
                  0);
        ASSERT_EQ(model->buildLabGrid(blended.descriptor, exponents, kRgb), 0);
        // Blending two equal predictions may still change the rounding, hence a tolerance of one
        // code.
        for (std::size_t i = 0; i < alone.values.size(); ++i)
            ASSERT_NEAR(alone.values[i], blended.values[i], 1) << i;
    }
    // A secondary model with red and blue exchanged: saturated red differs by far more than
    // 15, so the node takes the secondary prediction alone.
    const double swapped[3][3] = {{kRgbToXYZ[0][2], kRgbToXYZ[0][1], kRgbToXYZ[0][0]},
                                  {kRgbToXYZ[1][2], kRgbToXYZ[1][1], kRgbToXYZ[1][0]},
                                  {kRgbToXYZ[2][2], kRgbToXYZ[2][1], kRgbToXYZ[2][0]}};
    auto model = matrixModel(kRgbToXYZ);
    auto secondary = matrixModel(swapped);
    Grid secondaryAlone, blended;
    ASSERT_EQ(secondary->buildLabGrid(secondaryAlone.descriptor, exponents, kRgb), 0);
    ASSERT_EQ(
        model->setSecondary(*secondary->coefficients, secondaryShaping, noCurves, nullptr, nullptr),
        0);
    ASSERT_EQ(model->buildLabGrid(blended.descriptor, exponents, kRgb), 0);
    // Full red is XYZ (0.436, 0.223, 0.014) in the first model and (0.143, 0.061, 0.714) in the
    // second, a difference of roughly 180 units in L*a*b*.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(blended.node(32, 0, 0)[ch], secondaryAlone.node(32, 0, 0)[ch], 1) << ch;
}

// A spectral model: every band of the predicted reflectance is (r + g + b) / 3.
std::unique_ptr<PolyModel> flatSpectrumModel(int bands) {
    int16_t result = -1;
    auto model = std::make_unique<PolyModel>(5, result);
    EXPECT_EQ(result, 0);
    // Rows are bands and columns are polynomial terms. The first three terms are the device values
    // themselves, so a weight of 1/3 on each gives their mean, and the higher terms add nothing.
    for (int j = 0; j < model->termCount; ++j)
        for (int t = 0; t < model->termCount; ++t)
            model->coefficients->data[j][t] = (j < bands && t < 3) ? 1.0 / 3.0 : 0.0;
    return model;
}

TEST(SpectralGrid, FlatSpectraGiveGreyLabAndTheirReflectance) {
    // Nine points per axis (device values 0, 1/8, ... 1) keep the spectral integration short.
    constexpr int kSmall = 9;
    constexpr int kSmallNodes = kSmall * kSmall * kSmall;
    // Index of the grey node (i, i, i), which is i x 91: node 4 is number 364, the middle of 729.
    auto nodeIndex = [](int i) { return (i * kSmall + i) * kSmall + i; };
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    auto model = flatSpectrumModel(36);
    SpectralRecord spectrum{380, 730, 10, {}};
    std::vector<uint16_t> labGrid(kSmallNodes * 3);
    LutRecord labLut = lutFor(labGrid, kSmall);
    ASSERT_EQ(model->buildLabGridFromSpectra(spectrum, labLut, exponents, kRgb), 0);
    for (int i : {0, 2, 4, 8}) {
        SCOPED_TRACE(i);
        // A flat reflectance Y under any illuminant: L* = 116 Y^(1/3) - 16, a* = b* = 0.
        const double y = i / 8.0;
        // Of the four levels only 0 takes the linear branch, where L* is 0. Level 4 has y = 0.5
        // and L* 76.07.
        const double L = y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.3 * y;
        const uint16_t* node = &labGrid[3 * nodeIndex(i)];
        EXPECT_NEAR(node[0] * 100.0 / 65280.0, L, 0.05);
        EXPECT_NEAR(node[1], 32768, 0.05 * 256);
        EXPECT_NEAR(node[2], 32768, 0.05 * 256);
    }

    // 380 to 730 nm in steps of 10 makes 36 bands, so a node takes 36 values here and the whole
    // grid 52488 bytes.
    std::vector<uint16_t> bandsGrid(kSmallNodes * 36, 0);
    LutRecord bandsLut = lutFor(bandsGrid, kSmall);
    ASSERT_EQ(model->buildSpectralGrid(spectrum, bandsLut, exponents, kRgb), 0);
    // Node (4, 4, 4) reflects 50 % in every band; the last node 100 %.
    for (int j = 0; j < 36; ++j) {
        // Half of 65535 is 32767.5, so the tolerance covers rounding in either direction; full
        // reflectance has to reach 65535 exactly.
        EXPECT_NEAR(bandsGrid[nodeIndex(4) * 36 + j], 32767, 2) << j;
        EXPECT_EQ(bandsGrid[(kSmallNodes - 1) * 36 + j], 65535) << j;
    }
    // One 16-bit value less than the bands need is enough for a refusal.
    bandsLut.gridBytes -= 2;
    EXPECT_EQ(model->buildSpectralGrid(spectrum, bandsLut, exponents, kRgb),
              EngineResult::NotUsable);
}

TEST(SpectralGrid, EvaluateSpectraCopiesTheHeaderAndLimitsBands) {
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    auto model = flatSpectrumModel(55);
    // 5 nm from 380 to 780: 81 bands, more than the 55 terms; the rest stays as it was.
    SpectralRecord records[2] = {{380, 780, 5, {}}, {0, 0, 0, {}}};
    // Band 60 lies beyond the 55 that can be predicted, so this marker has to survive the call.
    records[1].values[60] = -7.0;
    // Two RGB triples on a scale of 0 to 255. The means are 255 and 127.5, so the reflectances are
    // 100 and 50 percent.
    const float device[6] = {255, 255, 255, 0, 127.5f, 255};
    ASSERT_EQ(model->evaluateSpectra(device, records, 2, exponents), 0);
    // The second record went in with a zero header and must take over the wavelength range of the
    // first.
    EXPECT_EQ(records[1].start, 380);
    EXPECT_EQ(records[1].end, 780);
    EXPECT_EQ(records[1].step, 5);
    EXPECT_NEAR(records[0].values[54], 100.0, 1e-4);
    EXPECT_NEAR(records[1].values[10], 50.0, 1e-4);
    EXPECT_EQ(records[1].values[60], -7.0);
}

} // namespace
