/*
 * Tests a curve and matrix colour model by comparing the tables and matrices it produces with the
 * model's own forward calculation. The table tests let the model fill a look-up record, write a
 * profile around that record, and have Little CMS read the profile back, so encoding and grid
 * order are checked by an independent reader. The DNG tests attach a small patch set to a model
 * and check matrices, tone curves and the scale factor against values worked out by hand. Refused
 * input is covered too: the tests compare return codes and confirm that the watched outputs kept
 * their earlier contents.
 */
#include "CurveMatrixTestSupport.h"
#include "IccTestSupport.h"
#include "ScopedEnv.h"
#include "base/EngineLog.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "writers/ProfileWriter.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// A written profile and Little CMS's transform from device RGB (0 to 1) to `pcs`.
struct LcmsReading {
    std::vector<uint8_t> bytes;
    LcmsProfile profile;
    LcmsProfile pcsProfile;
    LcmsTransform transform;

    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // write is only recorded here. If either profile does not open, `transform` stays null, and
    // callers must assert on it before calling `apply`.
    LcmsReading(ProfileWriter& writer, bool version4, bool lab) : bytes(600000) {
        // `size` carries the buffer's capacity into the call and is read afterwards as the length
        // written; the buffer is then cut to that length.
        uint32_t size = uint32_t(bytes.size());
        EXPECT_EQ(writer.writeICC(nullptr, FourCC("kRYN"), "Copyright test", nullptr, nullptr,
                                  false, false, version4, bytes.data(), &size),
                  0);
        bytes.resize(size);
        profile.reset(cmsOpenProfileFromMem(bytes.data(), size));
        pcsProfile.reset(lab ? cmsCreateLab4Profile(nullptr) : cmsCreateXYZProfile());
        if (profile && pcsProfile)
            // No optimisation: Little CMS evaluates the written tables themselves. Relative
            // colorimetric, as the perceptual intent of version 4 rescales to its black point.
            transform.reset(cmsCreateTransform(profile.get(), TYPE_RGB_DBL, pcsProfile.get(),
                                               lab ? TYPE_Lab_DBL : TYPE_XYZ_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
    }
    void apply(const double device[3], double out[3]) const {
        // Converts one pixel. The double formats carry plain values instead of 16-bit codes, so
        // results compare directly with L*a*b* or XYZ figures.
        cmsDoTransform(transform.get(), device, out, 1);
    }
};

// A record for one look-up element of an RGB profile with `pcs`, set up by the writer.
struct LutProfile {
    // Members are built in this order and destroyed in reverse: the record exists before the
    // writer receives its raw pointer, and is released after the writer.
    RecordPtr data = newRecord();
    std::unique_ptr<ProfileWriter> writer;
    explicit LutProfile(uint32_t pcs) {
        std::strcpy(data->description, "Velmorix optimiser tables");
        data->dataColourSpace = FourCC("RGB ");
        data->pcs = pcs;
        // These settings must be in place before the writer is constructed, because the tests use
        // the grid and its size straight afterwards.
        data->lut[0].type = FourCC("mft2");
        data->lut[0].allocateGrid = 1;
        data->mediaWhite[0] = 0.9642f;
        data->mediaWhite[1] = 1.0f;
        data->mediaWhite[2] = 0.8249f;
        // Starts at a failure value, so a constructor that never reports a result fails the check.
        int16_t result = -1;
        writer = std::make_unique<ProfileWriter>(data.get(), &result, 1);
        EXPECT_EQ(result, 0);
        if (pcs == FourCC("XYZ ")) { // 4096-entry tables, as the matrix builder writes them
            LutRecord& lut = data->lut[0];
            // The old tables are released before the calls below are handed the addresses of the
            // table pointers. Each new table has 8192 / 2 = 4096 entries of 16 bits, for three
            // channels.
            FreeLutTables(&lut);
            lut.inputTableBytes = lut.outputTableBytes = 8192;
            EXPECT_EQ(ProfileWriter::makeIdentityTables(&lut.inputTables, 8192, 3), 0);
            EXPECT_EQ(ProfileWriter::makeIdentityTables(&lut.outputTables, 8192, 3), 0);
        }
    }
};

std::vector<std::string>& loggedLines() {
    // The log sink is a plain function with no state of its own, so its lines collect in this one
    // list. It lasts for the whole process; clear it before each capture.
    static std::vector<std::string> lines;
    return lines;
}

void keepLine(EngineLogLevel level, const char* line) {
    // Only warnings get "W "; every other level gets "D ", so that prefix does not prove a line
    // was logged at debug level.
    loggedLines().push_back(std::string(level == EngineLogLevel::Warning ? "W " : "D ") + line);
}

// Gives the expected L*a*b* by running the model directly, with the flags it was fitted with, and
// no table in between.
void modelLab(const CurveMatrixOptimizer& model, const float device[3], float Lab[3]) {
    float out[3];
    model.applyCurveMatrix(3, device, out, model.parameters().flags, false);
    // The model puts Y of white at 1, while the conversion works on a scale of 100: a Y of 0.5
    // goes in as 50.
    const float XYZ[3] = {out[0] * 100.0f, out[1] * 100.0f, out[2] * 100.0f};
    XYZToLabD50Unclamped(XYZ, Lab);
}

// The L*a*b* grid of renderLut read back by Little CMS through the 'mft2' element reproduces
// the model. An input gamma of 3 makes the cube-root input tables the identity, so device
// values on the grid's nodes meet nodes and the check is free of interpolation error.
TEST(CurveMatrixTables, RenderLutReproducesModelThroughLittleCms) {
    auto model = makeOptimizer();
    std::vector<double> values(kKnownParameters, kKnownParameters + 12); // matrix, offsets
    values.push_back(3.0);                                               // shared input gamma
    // The values must follow the order the flags imply: nine matrix entries for 0x1, three offsets
    // for 0x8, then one shared input gamma for 0x200, 13 in all.
    ASSERT_EQ(model->setParameters(values.data(), 0, 3, 0x1 | 0x8 | 0x200), 0);
    LutProfile lut(FourCC("Lab "));
    // The node positions below divide by 31, so they hold only for 32 points per channel.
    ASSERT_EQ(lut.data->lut[0].gridPoints, 32);
    ASSERT_EQ(model->renderLut(&lut.data->lut[0], FourCC("RGB ")), 0);
    LcmsReading reading(*lut.writer, false, true);
    ASSERT_NE(reading.transform, nullptr);
    const int nodes[] = {5, 12, 20, 26, 31};
    double worst = 0.0;
    for (int r : nodes)
        for (int g : nodes)
            for (int b : nodes) {
                // Node 20 of 0 to 31 is device value 20 / 31, about 0.645. Using exact node
                // positions leaves only the rounding of the 16-bit encoding to tolerate.
                const float device[3] = {r / 31.0f, g / 31.0f, b / 31.0f};
                float expected[3];
                modelLab(*model, device, expected);
                const double in[3] = {device[0], device[1], device[2]};
                double Lab[3];
                reading.apply(in, Lab);
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                // 16-bit steps of the legacy encoding: L 100/65280, a and b 1/256.
                EXPECT_NEAR(Lab[0], expected[0], 3 * 100.0 / 65280);
                // Three steps come to about 0.0117 here; the L* limit above is about 0.0046.
                EXPECT_NEAR(Lab[1], expected[1], 3.0 / 256);
                EXPECT_NEAR(Lab[2], expected[2], 3.0 / 256);
                worst = std::max(worst, std::fabs(Lab[0] - expected[0]));
            }
    EXPECT_EQ(lut.data->lut[0].matrix[0], 1.0f);
    EXPECT_EQ(lut.data->lut[0].matrix[1], 0.0f);
}

TEST(CurveMatrixTables, RenderLutGrayAndBadRecords) {
    auto model = knownCamera();
    LutProfile lut(FourCC("Lab "));
    LutRecord& record = lut.data->lut[0];
    ASSERT_EQ(model->renderLut(&record, FourCC("GRAY")), 0);
    // The grid holds 16-bit values, three per node, so the loop's step of 3 lands on L* and the
    // next two values are a* and b*. A grey model must leave both at zero, which the legacy
    // encoding stores as 128 * 256 = 32768.
    const uint32_t values = record.gridBytes / 2;
    for (uint32_t i = 0; i < values; i += 3) {
        ASSERT_EQ(record.grid[i + 1], 32768) << "node " << i / 3;
        ASSERT_EQ(record.grid[i + 2], 32768) << "node " << i / 3;
    }
    // Without a chart the white lies at the top of every channel: the top node holds the model's
    // L* there, in the legacy encoding (0xFF00 is L* 100).
    const float top[3] = {1.0f, 1.0f, 1.0f};
    float topLab[3];
    modelLab(*model, top, topLab);
    // `values - 3` is the L* of the last node. The model is not limited to 100 but the encoded
    // value is, hence the clamp; L* 50 would be stored as 32640.
    EXPECT_NEAR(record.grid[values - 3], std::clamp(topLab[0], 0.0f, 100.0f) * 0xFF00 / 100.0f,
                1.0f);

    struct Case {
        const char* name;
        uint32_t space;
        // Damages one property of an otherwise usable record. The lambdas capture nothing, so they
        // convert to this plain function pointer.
        void (*spoil)(LutRecord&);
    };
    const Case cases[] = {
        {"CMYK", FourCC("CMYK"), [](LutRecord&) {}},
        {"grid smaller than announced", FourCC("RGB "), [](LutRecord& r) { r.gridBytes -= 2; }},
        {"one table entry", FourCC("RGB "), [](LutRecord& r) { r.inputTableBytes = 2; }},
        {"four inputs for a 3-channel model", FourCC("RGB "),
         [](LutRecord& r) { r.inputChannels = 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LutProfile spoilt(FourCC("Lab "));
        LutRecord& r = spoilt.data->lut[0];
        // Copied before the record is spoilt, because one case shrinks `gridBytes`. Comparing over
        // `before.size()` later still covers the whole original grid.
        const std::vector<uint16_t> before(r.grid, r.grid + r.gridBytes / 2);
        // Entry 0 would be 0 in an identity table and in a cube-root table alike, so entry 1 is
        // the one that reveals a rewrite.
        const uint16_t firstEntry = r.inputTables[0][1];
        c.spoil(r);
        EXPECT_EQ(model->renderLut(&r, c.space), -1);
        EXPECT_EQ(std::vector<uint16_t>(r.grid, r.grid + before.size()), before);
        EXPECT_EQ(r.inputTables[0][1], firstEntry);
    }
}

// The XYZ table of neutralCorrection is the model in a version-2 'mft2': Little CMS reads the
// model's XYZ back, and the fitted matrix over the tone responses (what the colorant and
// tone-curve tags carry) gives the same values.
TEST(CurveMatrixTables, NeutralCorrectionIsTheModelAndItsMatrixBetweenCurves) {
    auto model = knownCamera();
    // True here because nothing acts after the matrix; the next test expects false once an output
    // stage is added.
    EXPECT_TRUE(model->matrixAndCurvesHoldModel());
    LutProfile lut(FourCC("XYZ "));
    LutRecord& record = lut.data->lut[0];
    ASSERT_EQ(record.gridPoints, 32);
    ASSERT_EQ(model->neutralCorrection(&record, FourCC("RGB ")), 0);
    LcmsReading reading(*lut.writer, false, false);
    ASSERT_NE(reading.transform, nullptr);
    const int entries = 4096;
    std::vector<uint16_t> curves[3];
    for (int c = 0; c < 3; ++c) {
        curves[c].resize(entries);
        ASSERT_TRUE(model->toneResponse(c, entries, curves[c].data()));
    }
    const double* M = model->parameters().matrix;
    // Levels must stay below 255. The interpolation reads entry k + 1, and level 255 would give k
    // = 4095, the last of 4096 entries; level 250 stops at k = 4014.
    const int levels[] = {20, 64, 128, 200, 250};
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) {
                const int device8[3] = {r, g, b};
                const float device[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
                float expected[3];
                model->applyCurveMatrix(3, device, expected, kKnownFlags, false);
                const double in[3] = {device[0], device[1], device[2]};
                double XYZ[3];
                reading.apply(in, XYZ);
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                double shaped[3];
                for (int c = 0; c < 3; ++c) {
                    // Places an 8-bit level on the 4096-entry curve and interpolates linearly.
                    // Level 128 falls at 128 * 4095 / 255 = 2055.53, so entries 2055 and 2056 are
                    // mixed with a weight of about 0.53 on the second.
                    const double at = device8[c] * (entries - 1) / 255.0;
                    const int k = int(at);
                    shaped[c] =
                        (curves[c][k] + (at - k) * (curves[c][k + 1] - curves[c][k])) / 65535.0;
                }
                for (int o = 0; o < 3; ++o) {
                    // Little CMS's XYZ has the white's Y at 1.0, as the model's.
                    EXPECT_NEAR(XYZ[o], expected[o], 2e-4) << "table, output " << o;
                    // The matrix is stored row by row, so output `o` takes the three entries from
                    // 3 * o, one for each shaped channel.
                    const double tags =
                        M[3 * o] * shaped[0] + M[3 * o + 1] * shaped[1] + M[3 * o + 2] * shaped[2];
                    EXPECT_NEAR(tags, expected[o], 1e-4) << "matrix and curves, output " << o;
                }
            }
}

// Output offsets move before the matrix, the output stage follows the matrix in the output
// tables, tone curves pull near-neutral nodes; unusable records are left untouched.
TEST(CurveMatrixTables, NeutralCorrectionGridOutputStageAndBadRecords) {
    auto model = makeOptimizer();
    std::vector<double> values(kKnownParameters, kKnownParameters + 9);
    values.push_back(0.04); // shared output offset
    values.push_back(0.8);  // shared output gamma
    // Nine matrix entries, then one value for 0x10 and one for 0x8000. The same flags must go to
    // `applyCurveMatrix` below, or the expected colours would lack the output stage.
    ASSERT_EQ(model->setParameters(values.data(), 0, 3, 0x1 | 0x10 | 0x8000), 0);
    EXPECT_FALSE(model->matrixAndCurvesHoldModel());
    LutProfile lut(FourCC("XYZ "));
    LutRecord& record = lut.data->lut[0];
    ASSERT_EQ(model->neutralCorrection(&record, FourCC("RGB ")), 0);
    LcmsReading reading(*lut.writer, false, false);
    ASSERT_NE(reading.transform, nullptr);
    const int levels[] = {10, 90, 170, 250};
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) {
                const float device[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
                float expected[3];
                model->applyCurveMatrix(3, device, expected, 0x1 | 0x10 | 0x8000, false);
                const double in[3] = {device[0], device[1], device[2]};
                double XYZ[3];
                reading.apply(in, XYZ);
                SCOPED_TRACE(testing::Message() << r << "," << g << "," << b);
                for (int o = 0; o < 3; ++o)
                    EXPECT_NEAR(XYZ[o], expected[o], 1e-3) << "output " << o;
            }

    // Tone curves pull neutral nodes towards the curved colour; a saturated node stays.
    const int points = record.gridPoints;
    const int last = points - 1;
    // Nodes are numbered with red slowest and blue fastest. With 32 points the grey node is (15 *
    // 32 + 15) * 32 + 15 = 15855 and full red is 31 * 1024 = 31744; multiply by 3 to reach a
    // node's X, Y, Z values.
    const int grey = ((last / 2) * points + last / 2) * points + last / 2;
    const int red = last * points * points;
    // The grid without tone curves, kept as the baseline for both the pulled grey and the unmoved
    // red.
    const std::vector<uint16_t> straight(record.grid, record.grid + record.gridBytes / 2);
    // Each curve becomes a straight line through (0, 0) and (100, 80), so 50 goes to 40: a plain
    // factor of 0.8 that the grid check can predict.
    for (auto& curve : model->curves) {
        curve.count = 2;
        curve.pairs[0][0] = 0.0f;
        curve.pairs[0][1] = 0.0f;
        curve.pairs[1][0] = 100.0f;
        curve.pairs[1][1] = 80.0f;
    }
    // The pull tells the engine's debug log of its near-neutral nodes, and says nothing unless
    // asked.
    {
        ScopedEnv quiet("VELMOR_ENGINE_DEBUG", nullptr);
        testing::internal::CaptureStderr();
        ASSERT_EQ(model->neutralCorrection(&record, FourCC("RGB ")), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // Drop lines left by earlier code. The sink is removed right after the call, so later messages
    // do not land in this list.
    loggedLines().clear();
    SetEngineLogSink(keepLine);
    ASSERT_EQ(model->neutralCorrection(&record, FourCC("RGB ")), 0);
    SetEngineLogSink(nullptr);
    // Counts the kept lines that match the pattern from end to end; a longer line that merely
    // contains the text is not counted.
    const auto logged = [](const std::string& pattern) {
        const std::regex line(pattern);
        return std::count_if(loggedLines().begin(), loggedLines().end(),
                             [&line](const std::string& l) { return std::regex_match(l, line); });
    };
    // The pattern ends in a comma and a space, which is why the last number of the line is spelt
    // out separately below.
    const std::string number = "-?[0-9]+\\.[0-9], ";
    EXPECT_GT(logged("D CurveMatrixOptimizer::neutralCorrection: Lab = " + number + number + number +
                     "LAB corr = " + number + number + "-?[0-9]+\\.[0-9]"),
              0);
    EXPECT_GT(logged("D CurveMatrixOptimizer::neutralCorrection: neutral"), 0);
    EXPECT_EQ(logged("W .*"), 0);
    // Index + 1 is the node's Y. The correction has run twice on this record with the curves set,
    // yet the factor is 0.8 and not 0.64, so each run must start from the model and not from the
    // grid already there.
    EXPECT_NEAR(record.grid[3 * grey + 1], 0.8 * straight[3 * grey + 1], 1.0) << "grey pulled";
    for (int o = 0; o < 3; ++o)
        EXPECT_EQ(record.grid[3 * red + o], straight[3 * red + o]) << "red node " << o;

    LutProfile other(FourCC("XYZ "));
    LutRecord& untouched = other.data->lut[0];
    const std::vector<uint16_t> before(untouched.grid, untouched.grid + untouched.gridBytes / 2);
    EXPECT_EQ(model->neutralCorrection(&untouched, FourCC("GRAY")), -1);
    // Six bytes are one node of three 16-bit values, so the announced grid is one node short.
    untouched.gridBytes -= 6;
    EXPECT_EQ(model->neutralCorrection(&untouched, FourCC("RGB ")), -1);
    EXPECT_EQ(std::vector<uint16_t>(untouched.grid, untouched.grid + before.size()), before);
    // A fit whose matrix cannot be inverted says so, not that its data space is unsupported.
    std::vector<double> singular(9, 0.5);
    // Nine equal entries give a matrix of rank 1. Setting the parameters still succeeds; the
    // refusal is expected only when the correction is asked for.
    ASSERT_EQ(model->setParameters(singular.data(), 0, 3, 0x1), 0);
    // Restores the size, so the matrix is the only reason left to refuse the record.
    untouched.gridBytes += 6;
    EXPECT_EQ(model->neutralCorrection(&untouched, FourCC("RGB ")), EngineResult::NotUsable);
    EXPECT_EQ(std::vector<uint16_t>(untouched.grid, untouched.grid + before.size()), before);
}

// A small set for the DNG matrices: device values, reference L*a*b* and flags per record.
struct Patch {
    // On a scale of 0 to 255; the model itself takes 0 to 1, so tests divide by 255 when calling
    // it directly.
    float device[3];
    float Lab[3];
    // Copied with `strcpy`, so the text must fit the record's flags field. An empty string marks a
    // patch with no role.
    const char* flags;
};
std::unique_ptr<MeasurementSet> patchSet(const std::vector<Patch>& patches) {
    auto set = std::make_unique<MeasurementSet>();
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(set->allocate(int32_t(patches.size())), 0);
    set->dataSpace = MeasurementSet::kRGB;
    set->channelCount = 3;
    set->colorimetricSpace = MeasurementSet::kLab;
    for (size_t i = 0; i < patches.size(); ++i) {
        MeasurementRecord& record = set->records[i];
        // Clears every field first, so anything the patch does not set is zero.
        std::memset(&record, 0, sizeof record);
        std::copy(patches[i].device, patches[i].device + 3, record.device);
        std::copy(patches[i].Lab, patches[i].Lab + 3, record.Lab);
        std::strcpy(record.flags, patches[i].flags);
    }
    return set;
}

struct DngOutputs {
    float forward[9];
    float colour[9];
    float curve[256];
    float inverse[256];
    float factor;
    // Marks outputs with -7, which a float holds exactly, so `untouched` can compare with
    // equality. `inverse` gets no marker and is meaningful only after a successful call.
    DngOutputs() {
        std::fill(std::begin(forward), std::end(forward), -7.0f);
        std::fill(std::begin(colour), std::end(colour), -7.0f);
        std::fill(std::begin(curve), std::end(curve), -7.0f);
        factor = -7.0f;
    }
    bool untouched() const {
        return forward[0] == -7.0f && colour[0] == -7.0f && curve[0] == -7.0f && factor == -7.0f;
    }
};

// Builds a model with a matrix and no curves or offsets. `set` may be null, which one test uses to
// get a model without data.
std::unique_ptr<CurveMatrixOptimizer> matrixModel(const float m[9], const MeasurementSet* set) {
    auto model = makeOptimizer();
    const double values[9] = {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
    EXPECT_EQ(model->setParameters(values, 0, 3, 0x1), 0);
    // Passes a raw pointer and no ownership, so the caller keeps the set alive as long as the
    // model. The tests declare the set first, which destroys it last.
    model->useDataSet(set);
    return model;
}

TEST(CurveMatrixDng, MatricesOfKnownModels) {
    const Patch white{{200, 200, 200}, {95, 0, 0}, "GB"};
    const Patch grey{{100, 100, 100}, {50, 0.5f, 0.5f}, "GB"};
    const Patch red{{180, 40, 30}, {45, 50, 30}, ""};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float diagonal[9] = {0.5f, 0, 0, 0, 2, 0, 0, 0, 0.25f};
    const float camera[9] = {0.551f, 0.3002f, 0.113f, 0.265f, 0.68f, 0.055f, 0.015f, 0.11f, 0.7f};
    const float d50Row[3] = {0.964219970703125f, 1.0f, 0.8252100372314453f};

    // M x colour matrix = identity; the forward rows sum to the D50 white.
    for (const float* m : {identity, diagonal, camera}) {
        auto set = patchSet({red, grey, white});
        auto model = matrixModel(m, set.get());
        DngOutputs out;
        ASSERT_EQ(
            model->dngMatrices(out.forward, out.colour, out.curve, out.inverse, 256, &out.factor),
            0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double product = 0.0;
                for (int k = 0; k < 3; ++k)
                    product += double(m[3 * i + k]) * out.colour[3 * k + j];
                EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
            }
        // With these sums, equal camera signals of (1, 1, 1) land on the D50 white.
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(out.forward[3 * row] + out.forward[3 * row + 1] + out.forward[3 * row + 2],
                        d50Row[row], 1e-6);
        // No output stage: identity ramp, and its inverse k / n.
        for (int k = 0; k < 256; ++k) {
            // The two ramps have different divisors: the curve reaches 1 at entry 255, while the
            // inverse ends at 255 / 256. At entry 128 they hold about 0.502 and exactly 0.5.
            EXPECT_FLOAT_EQ(out.curve[k], k / 255.0f);
            EXPECT_FLOAT_EQ(out.inverse[k], k / 256.0f);
        }
        // Reference grey from the "GB" patch of lowest chroma: the white (chroma 0).
        const float expectedFactor = (200 * m[3] + 200 * m[4] + 200 * m[5]) / 200.0f;
        // The factor is the Y the matrix gives the reference patch, divided by its largest
        // channel. The diagonal matrix gives 200 * 2 / 200 = 2; the other two give 1.
        EXPECT_NEAR(out.factor, expectedFactor, 1e-6);
    }

    // Identity with an equal-RGB white: one non-zero entry per forward row; the colour matrix of
    // a diagonal M is the diagonal of reciprocals.
    auto set = patchSet({white});
    DngOutputs out;
    ASSERT_EQ(matrixModel(identity, set.get())
                  ->dngMatrices(out.forward, out.colour, out.curve, out.inverse, 256, &out.factor),
              0);
    // Entries off the diagonal must be exactly zero, not just small.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(out.forward[3 * row + column] != 0.0f, row == column);
    ASSERT_EQ(matrixModel(diagonal, set.get())
                  ->dngMatrices(out.forward, out.colour, out.curve, out.inverse, 256, &out.factor),
              0);
    const float reciprocals[9] = {2, 0, 0, 0, 0.5f, 0, 0, 0, 4};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out.colour[i], reciprocals[i], 1e-6);
}

// Balanced on the chart's white, the model maps that white exactly onto its reference; a model
// whose output stage acts after the matrix, or a set without a neutral white, stays as it was.
TEST(CurveMatrixDng, BalanceOnWhiteMapsTheWhiteOntoItsReference) {
    const float camera[9] = {0.551f, 0.3002f, 0.113f, 0.265f, 0.68f, 0.055f, 0.015f, 0.11f, 0.7f};
    // The white is deliberately uneven in device values and has a chroma of about 3.2, so the
    // balance has something to correct and must still accept the patch as neutral.
    const Patch white{{220, 200, 180}, {95, 1, 3}, ""};
    const Patch red{{180, 40, 30}, {45, 50, 30}, ""};
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        uint32_t flags;
        int16_t result;
    };
    const Case cases[] = {
        {"matrix", {red, white}, 0x1, 0},
        {"input gamma before the matrix", {red, white}, 0x1 | 0x200, 0},
        {"output gamma after the matrix", {red, white}, 0x1 | 0x8000, -32756},
        {"no neutral white", {red}, 0x1, -32755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = patchSet(c.patches);
        auto model = makeOptimizer();
        // No case sets both gamma flags, so whichever gamma is added sits directly after the nine
        // matrix entries.
        std::vector<double> values(camera, camera + 9);
        if (c.flags & 0x200)
            values.push_back(1.1);
        if (c.flags & 0x8000)
            values.push_back(0.9);
        ASSERT_EQ(model->setParameters(values.data(), 0, 3, c.flags), 0);
        model->useDataSet(set.get());
        const float device[3] = {220 / 255.0f, 200 / 255.0f, 180 / 255.0f};
        float before[3], after[3];
        model->applyCurveMatrix(3, device, before, c.flags, false);
        EXPECT_EQ(model->balanceOnWhite(), c.result);
        model->applyCurveMatrix(3, device, after, c.flags, false);
        float expected[3];
        LabToXYZD50(white.Lab, expected);
        // A refused balance must leave the model's output where it was, so those cases compare
        // with `before`. The reference XYZ is on a scale of 100 and is divided down to the model's
        // scale.
        for (int o = 0; o < 3; ++o)
            EXPECT_NEAR(after[o], c.result == 0 ? expected[o] / 100 : before[o], 1e-5) << o;
    }
}

TEST(CurveMatrixDng, ReferenceGreyAndFactor) {
    const float camera[9] = {0.551f, 0.3002f, 0.113f, 0.265f, 0.68f, 0.055f, 0.015f, 0.11f, 0.7f};
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        // Device values of the patch that should be chosen as reference; the expected factor is
        // computed from them.
        float grey[3];
    };
    const Case cases[] = {
        {"GBW wins over a GB patch of lower chroma",
         {{{220, 200, 180}, {90, 3, 4}, "GBW"}, {{120, 110, 100}, {50, 0, 0}, "GB"}},
         {220, 200, 180}},
        {"last GBW",
         {{{220, 200, 180}, {90, 3, 4}, "GBW"}, {{210, 190, 170}, {88, 3, 4}, "GBW"}},
         {210, 190, 170}},
        {"GB of lowest chroma",
         {{{220, 200, 180}, {90, 3, 4}, "GB"}, {{120, 110, 100}, {50, 1, 0}, "GB"}},
         {120, 110, 100}},
        {"no grey patches: the chart's white",
         {{{220, 200, 180}, {90, 3, 4}, "P"}},
         {220, 200, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = patchSet(c.patches);
        auto model = matrixModel(camera, set.get());
        DngOutputs out;
        ASSERT_EQ(
            model->dngMatrices(out.forward, out.colour, out.curve, out.inverse, 256, &out.factor),
            0);
        const float* g = c.grey;
        // Y of the chosen patch over its largest channel. For (220, 200, 180) that is 204.2 / 220
        // = 0.9282, for (120, 110, 100) it is 112.1 / 120 = 0.9342, so picking the wrong patch
        // misses the tolerance by far.
        const float expected =
            (g[0] * camera[3] + g[1] * camera[4] + g[2] * camera[5]) / std::max({g[0], g[1], g[2]});
        EXPECT_NEAR(out.factor, expected, 1e-6);
    }
}

TEST(CurveMatrixDng, ToneCurveFollowsOutputStage) {
    auto set = patchSet({{{200, 200, 200}, {95, 0, 0}, "GBW"}});
    auto model = makeOptimizer();
    std::vector<double> values(kKnownParameters, kKnownParameters + 9);
    values.push_back(0.02); // shared output offset
    values.push_back(0.45); // shared output gamma
    ASSERT_EQ(model->setParameters(values.data(), 0, 3, 0x1 | 0x10 | 0x8000), 0);
    model->useDataSet(set.get());
    DngOutputs out;
    ASSERT_EQ(model->dngMatrices(out.forward, out.colour, out.curve, out.inverse, 256, &out.factor),
              0);
    // The expected curve adds 0.01, half the stored offset of 0.02, before the gamma. Entry 0 is
    // then about 0.126 instead of 0, and the last entry, which would come to 1.01 to the power
    // 0.45, must be held at exactly 1.
    EXPECT_NEAR(out.curve[0], std::pow(0.01f, 0.45f), 1e-6);
    EXPECT_EQ(out.curve[255], 1.0f);
    EXPECT_NEAR(out.curve[128], std::pow(128 / 255.0f + 0.01f, 0.45f), 1e-6);
    // Equal neighbours are allowed, since limiting to the range can flatten part of a curve.
    for (int k = 1; k < 256; ++k) {
        EXPECT_GE(out.curve[k], out.curve[k - 1]);
        EXPECT_GE(out.inverse[k], out.inverse[k - 1]);
    }
}

TEST(CurveMatrixDng, BadInputsWriteNothing) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The first row sums to 0 although the matrix has determinant 1, so this case tests the row
    // sum and not a failed inversion.
    const float rowSumZero[9] = {1, -1, 0, 0, 1, 0, 0, 0, 1};
    const Patch white{{200, 200, 200}, {95, 0, 0}, "GBW"};
    // As the only grey patch it becomes the reference, and its Y of 0 leaves nothing to scale by.
    const Patch black{{0, 0, 0}, {0, 0, 0}, "GB"};
    struct Case {
        const char* name;
        const float* matrix;
        std::vector<Patch> patches;
        bool withSet;
        int n;
        int16_t result;
    };
    const Case cases[] = {
        {"one curve point", identity, {white}, true, 1, -32756},
        {"no data set", identity, {white}, false, 256, -32756},
        {"camera white of Y 0", identity, {black}, true, 256, -32756},
        {"forward row summing to 0", rowSumZero, {white}, true, 256, -32756},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = patchSet(c.patches);
        auto model = matrixModel(c.matrix, c.withSet ? set.get() : nullptr);
        DngOutputs out;
        EXPECT_EQ(
            model->dngMatrices(out.forward, out.colour, out.curve, out.inverse, c.n, &out.factor),
            c.result);
        // Some of these faults show only after part of the calculation, so results must not reach
        // the caller's arrays until every check has passed.
        EXPECT_TRUE(out.untouched());
    }
}

} // namespace
