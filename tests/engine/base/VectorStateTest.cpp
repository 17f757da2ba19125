#include "base/VectorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int gChecks = 0;

bool noAvx() {
    ++gChecks;
    return false;
}

// Whether the kernel lists AVX among the processor's flags (it hides it when it does not save
// the YMM state).
bool kernelListsAvx(bool* known) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0)
            continue;
        *known = true;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string flag;
        while (words >> flag)
            if (flag == "avx")
                return true;
        return false;
    }
    *known = false;
    return false;
}

class VectorStateTest : public testing::Test {
protected:
    void TearDown() override { VectorState::setCpuCheck(nullptr); }
};

TEST_F(VectorStateTest, WithoutAvxTheCheckIsAskedOnceAndNothingRuns) {
    gChecks = 0;
    VectorState::setCpuCheck(&noAvx);
    const double before = std::pow(0.5, 1 / 2.2);
    for (int i = 0; i < 3; ++i)
        VectorState::clearUpper();
    EXPECT_EQ(gChecks, 1);
    EXPECT_EQ(std::pow(0.5, 1 / 2.2), before);

    // A new check is asked again.
    VectorState::setCpuCheck(&noAvx);
    VectorState::clearUpper();
    EXPECT_EQ(gChecks, 2);
}

TEST_F(VectorStateTest, TheRealCheckAgreesWithTheKernelAndClearingKeepsValues) {
    bool known = false;
    const bool listed = kernelListsAvx(&known);
    if (!known)
        GTEST_SKIP() << "/proc/cpuinfo has no flags line to compare with";
    EXPECT_EQ(VectorState::processorHasAvx(), listed);

    // Clearing the upper halves leaves every value the code holds in the lower ones.
    volatile double kept = 3.25;
    VectorState::clearUpper();
    EXPECT_EQ(kept * 2.0, 6.5);
    EXPECT_EQ(std::pow(0.25, 0.5), 0.5);
}

} // namespace
