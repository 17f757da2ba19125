#include "base/EngineLog.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& sunk() {
    static std::vector<std::string> lines;
    return lines;
}

void keep(EngineLogLevel level, const char* line) {
    sunk().push_back(std::string(level == EngineLogLevel::Warning ? "W " : "D ") + line);
}

struct Case {
    const char* name;
    bool sink;
    const char* debugVariable; // VELMOR_ENGINE_DEBUG, null: unset
    std::string standardError;
    std::vector<std::string> sinkLines;
};

// Without a sink a warning reaches standard error and a debug line only when the variable asks
// for it; with a sink both go there, and nothing to standard error. A line end is added once.
TEST(EngineLog, WarningsAlwaysDebugLinesWhenAsked) {
    const Case cases[] = {
        {"default", false, nullptr, "ComputeLutProfile: missing record 3\n", {}},
        {"debug asked", false, "1", "ComputeLutProfile: missing record 3\nwhite RGB = 0.50\n", {}},
        {"debug not asked", false, "0", "ComputeLutProfile: missing record 3\n", {}},
        {"empty variable", false, "", "ComputeLutProfile: missing record 3\n", {}},
        {"sink",
         true,
         nullptr,
         "",
         {"W ComputeLutProfile: missing record 3", "D white RGB = 0.50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv variable("VELMOR_ENGINE_DEBUG", c.debugVariable);
        sunk().clear();
        SetEngineLogSink(c.sink ? keep : nullptr);
        testing::internal::CaptureStderr();
        EngineWarning("ComputeLutProfile: missing record %d\n", 3);
        EngineDebug("white RGB = %4.2f", 0.5);
        const std::string written = testing::internal::GetCapturedStderr();
        SetEngineLogSink(nullptr);
        EXPECT_EQ(written, c.standardError);
        EXPECT_EQ(sunk(), c.sinkLines);
    }
}

TEST(EngineLog, LongLinesArriveWhole) {
    const std::string text(5000, 'x');
    sunk().clear();
    SetEngineLogSink(keep);
    EngineWarning("%s|%s", text.c_str(), "end");
    SetEngineLogSink(nullptr);
    ASSERT_EQ(sunk().size(), 1u);
    EXPECT_EQ(sunk().front(), "W " + text + "|end");
}

} // namespace
