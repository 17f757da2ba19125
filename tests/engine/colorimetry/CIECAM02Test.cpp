#include "colorimetry/CIECAM02.h"
#include "PublishedCsv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Correlates {
    double J, C, h, Q;
};

// The later stages of the published model, built on the viewing conditions and the adapted
// responses of the class: lightness, chroma, hue angle and brightness.
Correlates correlates(const CIECAM02& cam, double X, double Y, double Z) {
    float Ra, Ga, Ba;
    cam.adaptedResponses(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z), &Ra,
                         &Ga, &Ba);
    const double a = Ra - 12.0 * Ga / 11.0 + Ba / 11.0;
    const double b = (Ra + Ga - 2.0 * Ba) / 9.0;
    double h = std::atan2(b, a) * 180.0 / kPi;
    if (h < 0) {
        h += 360.0;
    }
    const double A = (2.0 * Ra + Ga + Ba / 20.0 - 0.305) * cam.Nbb();
    const double J = 100.0 * std::pow(A / cam.Aw(), cam.c() * cam.z());
    const double Q =
        (4.0 / cam.c()) * std::sqrt(J / 100.0) * (cam.Aw() + 4.0) * std::pow(cam.FL(), 0.25);
    const double et = 0.25 * (std::cos(h * kPi / 180.0 + 2.0) + 3.8);
    const double t = (50000.0 / 13.0 * cam.Nc() * cam.Ncb() * et * std::hypot(a, b)) /
                     (Ra + Ga + 21.0 / 20.0 * Ba);
    const double C =
        std::pow(t, 0.9) * std::sqrt(J / 100.0) * std::pow(1.64 - std::pow(0.29, cam.n()), 0.73);
    return {J, C, h, Q};
}

// CIE 159's worked example and Fairchild's: every viewing-condition value (D, FL, n, Nbb, z, Aw)
// enters the correlates, which must agree to four significant digits.
TEST(CIECAM02, WorkedExamplesGiveThePublishedCorrelates) {
    const PublishedCsv examples = PublishedCsv::read("ciecam02/ciecam02_worked_examples.csv");
    ASSERT_GE(examples.rows.size(), 4u);
    for (std::size_t row = 0; row < examples.rows.size(); ++row) {
        const std::string& id = examples.rows[row][0];
        SCOPED_TRACE(id);
        // The last two rows are printed with one or two decimals only.
        const bool coarse = id == "FAIRCHILD_3" || id == "FAIRCHILD_4";
        CIECAM02 cam;
        cam.setAdaptingLuminance(examples.number(row, "L_A"));
        cam.setBackgroundLuminance(examples.number(row, "Y_b"));
        cam.setSurround(examples.number(row, "c"), examples.number(row, "Nc"),
                        examples.number(row, "F"));
        cam.setWhite(examples.number(row, "Xw"), examples.number(row, "Yw"),
                     examples.number(row, "Zw"));
        EXPECT_DOUBLE_EQ(cam.n(), examples.number(row, "Y_b") / examples.number(row, "Yw"));
        const Correlates got = correlates(cam, examples.number(row, "X"), examples.number(row, "Y"),
                                          examples.number(row, "Z"));
        const struct {
            const char* name;
            double value;
        } checks[] = {{"J", got.J}, {"C", got.C}, {"h", got.h}, {"Q", got.Q}};
        for (const auto& check : checks) {
            const double expected = examples.number(row, check.name);
            const double tolerance = coarse ? 0.06 : 5e-4 * std::fabs(expected);
            EXPECT_NEAR(check.value, expected, tolerance) << check.name;
        }
    }
}

TEST(CIECAM02, DefaultViewingConditions) {
    CIECAM02 cam;
    cam.setWhite(96.422, 100.0, 82.521);
    EXPECT_NEAR(cam.D(), 1.0 - std::exp(-142.0 / 92.0) / 3.6, 1e-12);
    EXPECT_NEAR(cam.D(), 0.9407, 5e-5);
    EXPECT_DOUBLE_EQ(cam.n(), 0.2);
    EXPECT_DOUBLE_EQ(cam.Nbb(), cam.Ncb());
    EXPECT_TRUE(std::isfinite(cam.Aw()));
}

TEST(CIECAM02, NegativeInputsAreBounded) {
    CIECAM02 cam;
    cam.setWhite(95.047, 100.0, 108.883);
    const double Aw = cam.Aw();

    // A white that cannot be adopted is stored as 0 where negative and leaves the previous
    // white's values in effect rather than dividing by zero.
    cam.setWhite(-5.0, -1.0, 10.0);
    EXPECT_EQ(cam.whiteX(), 0.0);
    EXPECT_EQ(cam.whiteY(), 0.0);
    EXPECT_EQ(cam.whiteZ(), 10.0);
    EXPECT_DOUBLE_EQ(cam.Aw(), Aw);
    EXPECT_TRUE(std::isfinite(cam.z()));

    float Ra, Ga, Ba;
    cam.adaptedResponses(-10.0f, -10.0f, -10.0f, &Ra, &Ga, &Ba);
    EXPECT_FLOAT_EQ(Ra, 0.1f);
    EXPECT_FLOAT_EQ(Ga, 0.1f);
    EXPECT_FLOAT_EQ(Ba, 0.1f);
}

// Contexts are made on the interface thread and the profiling thread at once.
TEST(CIECAM02, ModelsMadeOnTwoThreadsAgree) {
    double aw[2] = {0, 0};
    auto make = [](double* out) {
        for (int i = 0; i < 200; ++i) {
            CIECAM02 cam;
            cam.setWhite(96.422, 100.0, 82.521);
            *out = cam.Aw();
        }
    };
    std::thread first(make, &aw[0]);
    std::thread second(make, &aw[1]);
    first.join();
    second.join();
    EXPECT_EQ(aw[0], aw[1]);
    EXPECT_GT(aw[0], 0.0);
}

} // namespace
