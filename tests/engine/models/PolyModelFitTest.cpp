/*
 * Fits PolyModel to generated patches and checks the coefficients, the colour-difference
 * statistics and the error codes. Device values from 0 to 255 and reference XYZ or spectra go into
 * two measurement sets; the fit expands the shaped device values into polynomial terms and solves
 * for coefficients that map them to reference values on a 0 to 1 scale. The tests rebuild the same
 * terms with designOf, so predictions can be formed outside the model and compared. Patches are
 * paired by index, so both sets need the same count.
 */
#include "base/EngineMemory.h"
#include "base/ResultCodes.h"
#include "colorimetry/ColourMaths.h"
#include "data/MeasurementSet.h"
#include "models/PolyModel.h"

#include "NumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The result starts at -1, so a constructor that forgot to report success would be noticed. EXPECT
// is used because the ASSERT macros need a function that returns void.
std::unique_ptr<PolyModel> makeModel(int order) {
    int16_t result = -1;
    auto model = std::make_unique<PolyModel>(static_cast<int16_t>(order), result);
    EXPECT_EQ(result, 0);
    return model;
}

// Zeroing gives the record fields that a test does not fill a defined value. A failed assertion
// leaves this helper only; the calling test goes on.
void allocateZeroed(MeasurementSet& set, int count) {
    ASSERT_EQ(set.allocate(count), 0);
    std::memset(set.records, 0, sizeof(MeasurementRecord) * count);
}

// Device values 0 to 255 (3 x N) into an RGB measurement set.
void fillDevice(MeasurementSet& set, const Eigen::MatrixXd& device255) {
    allocateZeroed(set, static_cast<int>(device255.cols()));
    set.dataSpace = MeasurementSet::kRGB;
    set.channelCount = 3;
    for (int k = 0; k < set.count; ++k)
        for (int c = 0; c < 3; ++c)
            set.records[k].device[c] = static_cast<float>(device255(c, k));
}

// XYZ (Y = 100, 3 x N) into an XYZ reference set.
void fillReference(MeasurementSet& set, const Eigen::MatrixXd& xyz) {
    allocateZeroed(set, static_cast<int>(xyz.cols()));
    set.dataSpace = MeasurementSet::kXYZ;
    set.channelCount = 3;
    for (int k = 0; k < set.count; ++k) {
        for (int c = 0; c < 3; ++c)
            set.records[k].XYZ[c] = static_cast<float>(xyz(c, k));
        // Lab is derived from the XYZ already rounded to float, so the two stay consistent. The
        // colour-difference statistics are measured against this Lab.
        XYZToLabD50(set.records[k].XYZ, set.records[k].Lab);
    }
}

// The model's design terms of device values 0 to 255, by the library's own expansion.
Eigen::MatrixXd designOf(const Eigen::MatrixXd& device255, const float exponents[3], int order,
                         int terms) {
    // The fit works on device values from 0 to 1, hence the division. The number of terms must
    // belong to the order: 3 for order 1, 9 for order 2, 55 for order 5.
    NumMatrixPtr source = toNumMatrix(device255 / 255.0);
    NumMatrixPtr design = makeNumMatrix(terms, static_cast<int>(device255.cols()));
    buildDesignRows(*source, *design, exponents, 3, order);
    return toEigen(*design);
}

const float kExponents[] = {2.2f, 1.8f, 1.4f};

TEST(FitXYZ, RecoversAKnownMatrixWithKnownExponents) {
    const Eigen::MatrixXd device = randomMatrix(3, 24, 5, 250, 11);
    Eigen::Matrix3d truth;
    truth << 0.41, 0.36, 0.18, 0.21, 0.72, 0.07, 0.02, 0.12, 0.95;
    auto model = makeModel(1);
    // The coefficients apply on a scale where white has Y = 1, while reference sets hold Y = 100,
    // so the known matrix is multiplied by 100 here and compared without the factor below.
    const Eigen::MatrixXd xyz = 100.0 * truth * designOf(device, kExponents, 1, 3);
    MeasurementSet deviceSet, referenceSet;
    fillDevice(deviceSet, device);
    fillReference(referenceSet, xyz);
    float statistics[2] = {-1, -1};
    ASSERT_EQ(model->fitXYZ(deviceSet, referenceSet, kExponents, statistics, 2, 0), 0);
    // The reference XYZ went through single-precision storage.
    EXPECT_LT((toEigen(*model->coefficients) - truth).cwiseAbs().maxCoeff(), 1e-6);
    // Exact comparison is right here: the exponents are taken over as floats without arithmetic.
    EXPECT_EQ(model->shaping[0], 2.2f);
    EXPECT_EQ(model->shaping[2], 1.4f);
    EXPECT_LT(statistics[0], 1e-3);
    EXPECT_LT(statistics[1], 1e-3);
}

TEST(FitXYZ, RecoversKnownPolynomials) {
    for (int order : {2, 3}) {
        SCOPED_TRACE(order);
        auto model = makeModel(order);
        const int n = model->termCount;
        const Eigen::MatrixXd device = randomMatrix(3, 140, 3, 252, 20 + order);
        const Eigen::MatrixXd design = designOf(device, kExponents, order, n);
        Eigen::MatrixXd truth = randomMatrix(3, n, -0.1, 0.3, 30 + order);
        // A strong diagonal in the linear part ties each output mainly to one channel; the random
        // part adds the cross and higher terms.
        truth.leftCols(3) += Eigen::Matrix3d::Identity() * 0.8;
        // Stored as floats: the reference the fit sees is this, rounded.
        const Eigen::MatrixXd xyz = (100.0 * truth * design).cast<float>().cast<double>();
        MeasurementSet deviceSet, referenceSet;
        fillDevice(deviceSet, device);
        fillReference(referenceSet, xyz);
        float statistics[2];
        ASSERT_EQ(model->fitXYZ(deviceSet, referenceSet, kExponents, statistics, 0, 0), 0);
        // The coefficient matrix has one row per term, and its first three rows produce X, Y and
        // Z. Predictions are compared instead of coefficients, because correlated polynomial terms
        // let small rounding in the data move the coefficients much more than their product with
        // the design.
        const Eigen::MatrixXd fitted = toEigen(*model->coefficients).topRows(3) * design;
        EXPECT_LT((fitted - xyz / 100.0).cwiseAbs().maxCoeff(), 1e-6);
    }
}

// The statistics are the colour differences between the fitted and the reference L*a*b*,
// with the fitted values of an independent least-squares solve.
TEST(FitXYZ, StatisticsAreTheColourDifferencesOfTheFit) {
    const Eigen::MatrixXd device = randomMatrix(3, 60, 10, 245, 5);
    Eigen::MatrixXd xyz(3, 60);
    for (int k = 0; k < 60; ++k) {
        const Eigen::Vector3d d = device.col(k) / 255.0;
        // The square root of the second channel and the cube of the third cannot be written with
        // the nine terms of order 2, so a real residual remains. Without it the statistics would
        // be near zero for each formula and could not tell them apart.
        xyz.col(k) << 40 * d(0) + 35 * std::sqrt(d(1)) + 18 * d(2) * d(2),
            21 * d(0) + 72 * d(1) * d(1) + 7 * d(2), 2 * d(0) + 12 * d(1) + 95 * std::pow(d(2), 3);
    }
    MeasurementSet deviceSet, referenceSet;
    fillDevice(deviceSet, device);
    fillReference(referenceSet, xyz);
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    const Eigen::MatrixXd design = designOf(device, exponents, 2, 9);
    // The unknown q stands on the left in q * design = reference, so both sides are transposed to
    // get the usual form for the solver. The cast to float and back imitates the single-precision
    // storage of the reference.
    const Eigen::MatrixXd q = design.transpose()
                                  .jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV)
                                  .solve((xyz / 100.0).cast<float>().cast<double>().transpose())
                                  .transpose();
    const Eigen::MatrixXd fitted = 100.0 * q * design;
    // Formula 0 selects DeltaE76, 1 selects DeltaE94, and 2 and 3 select DeltaE2000 with its last
    // argument false and true.
    for (int formula : {0, 1, 2, 3}) {
        SCOPED_TRACE(formula);
        double sum = 0.0, maximum = 0.0;
        for (int k = 0; k < 60; ++k) {
            const float XYZ[3] = {static_cast<float>(fitted(0, k)),
                                  static_cast<float>(fitted(1, k)),
                                  static_cast<float>(fitted(2, k))};
            float lab[3];
            XYZToLabD50(XYZ, lab);
            // The fitted colour goes first and the reference second. The order matters for
            // DeltaE94, which is not symmetric in its two colours.
            const float* ref = referenceSet.records[k].Lab;
            const float d =
                formula == 0   ? DeltaE76(lab[0], lab[1], lab[2], ref[0], ref[1], ref[2], nullptr)
                : formula == 1 ? DeltaE94(lab[0], lab[1], lab[2], ref[0], ref[1], ref[2], nullptr)
                               : DeltaE2000(lab[0], lab[1], lab[2], ref[0], ref[1], ref[2], nullptr,
                                            formula == 3);
            sum += d;
            maximum = std::max(maximum, static_cast<double>(d));
        }
        auto model = makeModel(2);
        float statistics[2];
        ASSERT_EQ(model->fitXYZ(deviceSet, referenceSet, exponents, statistics, formula, 0), 0);
        EXPECT_GT(statistics[1], 0.1);
        // The first statistic is the mean over the 60 patches, the second the largest single
        // difference.
        EXPECT_NEAR(statistics[0], sum / 60, 1e-3);
        EXPECT_NEAR(statistics[1], maximum, 1e-3);
    }
}

TEST(FitXYZ, InverseMapsXYZTermsBackToDeviceTerms) {
    const Eigen::MatrixXd device = randomMatrix(3, 24, 5, 250, 12);
    Eigen::Matrix3d truth;
    truth << 0.41, 0.36, 0.18, 0.21, 0.72, 0.07, 0.02, 0.12, 0.95;
    auto model = makeModel(1);
    MeasurementSet deviceSet, referenceSet;
    fillDevice(deviceSet, device);
    fillReference(referenceSet, 100.0 * truth * designOf(device, kExponents, 1, 3));
    float statistics[2];
    // The last argument, 1, asks for the inverse as well. At order 1 the terms are just the three
    // shaped channels, so the inverse must equal the ordinary 3 x 3 matrix inverse.
    ASSERT_EQ(model->fitXYZ(deviceSet, referenceSet, kExponents, statistics, 0, 1), 0);
    // The size is asserted first because Eigen cannot subtract matrices of different sizes.
    ASSERT_EQ(model->inverse->rows, 3);
    EXPECT_LT((toEigen(*model->inverse) - truth.inverse()).cwiseAbs().maxCoeff(), 1e-5);
}

TEST(FitXYZ, BadInputs) {
    const Eigen::MatrixXd device = randomMatrix(3, 24, 5, 250, 13);
    const Eigen::MatrixXd xyz = randomMatrix(3, 24, 1, 90, 14);
    float statistics[2];

    {
        SCOPED_TRACE("all patches identical");
        Eigen::MatrixXd same(3, 24);
        // Identical patches give a design of rank one for 19 terms. The fit must still succeed,
        // with finite coefficients that reproduce the single colour.
        same.colwise() = Eigen::Vector3d(120, 80, 40);
        Eigen::MatrixXd sameXYZ(3, 24);
        sameXYZ.colwise() = Eigen::Vector3d(20, 18, 9);
        MeasurementSet d, r;
        fillDevice(d, same);
        fillReference(r, sameXYZ);
        auto model = makeModel(3);
        ASSERT_EQ(model->fitXYZ(d, r, kExponents, statistics, 2, 1), 0);
        EXPECT_TRUE(toEigen(*model->coefficients).allFinite());
        EXPECT_TRUE(std::isfinite(statistics[0]) && std::isfinite(statistics[1]));
        EXPECT_LT(statistics[1], 1e-3);
    }
    {
        SCOPED_TRACE("NaN device value");
        MeasurementSet d, r;
        fillDevice(d, device);
        fillReference(r, xyz);
        // One NaN spreads through the sums over patches into the normal matrix, and the failure is
        // reported by the decomposition.
        d.records[5].device[1] = std::nanf("");
        auto model = makeModel(2);
        EXPECT_EQ(model->fitXYZ(d, r, kExponents, statistics, 2, 0),
                  EngineResult::SvdNoConvergence);
    }
    {
        SCOPED_TRACE("reference space neither Lab nor XYZ");
        MeasurementSet d, r;
        fillDevice(d, device);
        // Filling the reference as a device set marks it as RGB, which the fit does not accept as
        // a reference space.
        fillDevice(r, device);
        auto model = makeModel(2);
        EXPECT_EQ(model->fitXYZ(d, r, kExponents, statistics, 2, 0),
                  EngineResult::SpaceNotSupported);
    }
    {
        SCOPED_TRACE("sizes differ, empty");
        MeasurementSet d, r, empty1, empty2;
        fillDevice(d, device);
        // 24 device patches face 20 reference patches, so they cannot be paired.
        fillReference(r, xyz.leftCols(20));
        auto model = makeModel(2);
        EXPECT_EQ(model->fitXYZ(d, r, kExponents, statistics, 2, 0), EngineResult::SetsDoNotMatch);
        // Two unfilled sets agree in size, so the mismatch code would be wrong here and emptiness
        // has its own code.
        EXPECT_EQ(model->fitXYZ(empty1, empty2, kExponents, statistics, 2, 0),
                  EngineResult::EmptySet);
    }
    {
        SCOPED_TRACE("more patches than 16-bit dimensions hold");
        MeasurementSet d, r;
        // 32768 is one more than the largest signed 16-bit value, 32767.
        fillDevice(d, randomMatrix(3, 32768, 0, 255, 15));
        fillReference(r, randomMatrix(3, 32768, 0, 90, 16));
        auto model = makeModel(1);
        EXPECT_EQ(model->fitXYZ(d, r, kExponents, statistics, 2, 0), EngineResult::NotUsable);
    }
}

TEST(FitXYZ, AllocationFailureAtEveryStep) {
    const Eigen::MatrixXd device = randomMatrix(3, 24, 5, 250, 17);
    MeasurementSet d, r;
    fillDevice(d, device);
    fillReference(r, randomMatrix(3, 24, 1, 90, 18));
    float statistics[2];
    // Each round lets one more allocation succeed, so the failure moves through the fit step by
    // step until a round completes. The loop has no other normal end.
    for (int successes = 0;; ++successes) {
        // The model is built before the failure is armed, so its own allocations do not count.
        auto model = makeModel(2);
        FailEngineAllocAfter(successes);
        const int16_t result = model->fitXYZ(d, r, kExponents, statistics, 2, 1);
        // Switched off before the checks, so that releasing the model and the next construction
        // are not affected.
        FailEngineAllocAfter(-1);
        if (result == 0) {
            // Guards against a hook that has no effect: the fit would then succeed at once with
            // successes = 0.
            EXPECT_GT(successes, 4);
            break;
        }
        ASSERT_EQ(result, EngineResult::OutOfMemory) << successes;
        // The destructor still runs after this call, so releasing the work memory must leave
        // nothing to be freed twice.
        model->releaseWork();
    }
}

// Reflectances (percent, 3 x bands) that are linear in the shaped device values.
void fillSpectralReference(MeasurementSet& set, const Eigen::MatrixXd& spectra, int start,
                           int step) {
    // Each row of spectra is one band and each column one patch.
    const int bands = static_cast<int>(spectra.rows());
    allocateZeroed(set, static_cast<int>(spectra.cols()));
    set.dataSpace = MeasurementSet::kSpec;
    set.spectral = 1;
    for (int k = 0; k < set.count; ++k) {
        SpectralRecord& s = set.records[k].spectrum;
        s.start = start;
        s.step = step;
        // The end is inclusive: 36 bands from 380 in steps of 10 end at 380 + 35 * 10 = 730.
        s.end = start + (bands - 1) * step;
        for (int j = 0; j < bands; ++j)
            s.values[j] = spectra(j, k);
    }
    // Must follow the filling of the spectra, since XYZ is computed from them.
    ASSERT_EQ(set.spectraToXYZ(), 0);
}

TEST(FitSpectrum, RecoversSpectraLinearInTheDeviceValues) {
    const int bands = 36; // 380 to 730 nm in 10 nm steps
    const Eigen::MatrixXd device = randomMatrix(3, 140, 5, 250, 31);
    const Eigen::MatrixXd basis = randomMatrix(bands, 3, 5, 45, 32);
    const float exponents[] = {1.0f, 1.0f, 1.0f};
    const Eigen::MatrixXd spectra = basis * (device / 255.0);
    MeasurementSet deviceSet, referenceSet;
    fillDevice(deviceSet, device);
    fillSpectralReference(referenceSet, spectra, 380, 10);
    // A band needs its own coefficient row, so 36 bands need an order with at least 36 terms;
    // order 5 has 55.
    auto model = makeModel(5);
    float statistics[2];
    ASSERT_EQ(model->fitSpectrum(deviceSet, referenceSet, exponents, statistics, 2, 0), 0);
    // The first 36 rows belong to the bands. The coefficients give reflectance from 0 to 1, so the
    // product is multiplied by 100 before it is compared with percent.
    const Eigen::MatrixXd fitted =
        toEigen(*model->coefficients).topRows(bands) * designOf(device, exponents, 5, 55);
    EXPECT_LT((100.0 * fitted - spectra).cwiseAbs().maxCoeff(), 1e-5);
    EXPECT_LT(statistics[1], 0.01);
}

TEST(FitSpectrum, BadInputs) {
    const Eigen::MatrixXd device = randomMatrix(3, 24, 5, 250, 33);
    MeasurementSet deviceSet;
    fillDevice(deviceSet, device);
    float statistics[2];
    {
        SCOPED_TRACE("no spectra");
        MeasurementSet reference;
        // This reference has XYZ only, which is enough for fitXYZ but not for a spectral fit.
        fillReference(reference, randomMatrix(3, 24, 1, 90, 34));
        auto model = makeModel(2);
        EXPECT_EQ(model->fitSpectrum(deviceSet, reference, kExponents, statistics, 2, 0),
                  EngineResult::NotUsable);
    }
    {
        // 380 to 730 nm at 10 nm: 36 bands for 34 terms (order 4); 380 to 780 nm at 5 nm: 81
        // bands for 55 (order 5).
        struct Case {
            int order, bands, step;
        };
        // The third case covers 380 to 730 nm at 5 nm: 71 bands against the 9 terms of order 2.
        for (const Case& c : {Case{4, 36, 10}, Case{5, 81, 5}, Case{2, 71, 5}}) {
            SCOPED_TRACE(c.bands);
            MeasurementSet reference;
            fillSpectralReference(reference, randomMatrix(c.bands, 24, 5, 90, 35), 380, c.step);
            auto model = makeModel(c.order);
            EXPECT_EQ(model->fitSpectrum(deviceSet, reference, kExponents, statistics, 2, 0),
                      EngineResult::NotUsable);
        }
    }
    {
        SCOPED_TRACE("a patch on another wavelength grid");
        MeasurementSet reference;
        fillSpectralReference(reference, randomMatrix(36, 24, 5, 90, 36), 380, 10);
        // Band j of this patch would now mean a wavelength 10 nm higher than in the others. Order
        // 5 has room for 36 bands, so the grid is the only reason left for a refusal.
        reference.records[7].spectrum.start = 390;
        auto model = makeModel(5);
        EXPECT_EQ(model->fitSpectrum(deviceSet, reference, kExponents, statistics, 2, 0),
                  EngineResult::NotUsable);
    }
}

} // namespace
