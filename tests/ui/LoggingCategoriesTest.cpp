#include "ChartLog.h"
#include "ColourLog.h"
#include "EngineLogRoute.h"
#include "ImageLog.h"
#include "JobsLog.h"
#include "MessageLog.h"
#include "ServicesLog.h"
#include "UiLog.h"
#include "base/EngineLog.h"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace {

// Each library speaks through a category of its own: debug lines are off in a normal run and on
// once a logging rule asks for them (the rules of QT_LOGGING_RULES); warnings always pass.
TEST(LoggingCategories, OnePerLibraryWithDebugOffUntilARuleAsks) {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    const struct {
        const QLoggingCategory& category;
        const char* name;
    } categories[] = {
        {lcEngine(), "velmor.engine"}, {lcColour(), "velmor.colour"},
        {lcImage(), "velmor.image"},   {lcChart(), "velmor.chart"},
        {lcJobs(), "velmor.jobs"},     {lcServices(), "velmor.services"},
        {lcUi(), "velmor.ui"},
    };
    for (const auto& c : categories) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.category.categoryName(), c.name);
        EXPECT_FALSE(c.category.isDebugEnabled());
        EXPECT_TRUE(c.category.isWarningEnabled());
    }
    QLoggingCategory::setFilterRules(QStringLiteral("velmor.chart.debug=true"));
    for (const auto& c : categories) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.category.isDebugEnabled(), qstrcmp(c.name, "velmor.chart") == 0);
    }
    QLoggingCategory::setFilterRules(QString());
}

// Routed into Qt's logging, the engine's warnings arrive as warnings of "velmor.engine" and its
// debug lines only when that category's debug is on.
TEST(LoggingCategories, EngineChannelReachesItsCategory) {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    routeEngineLogToQt();
    for (const MessageLog::Levels levels :
         {MessageLog::Levels::AsConfigured, MessageLog::Levels::WithDebug}) {
        const bool withDebug = levels == MessageLog::Levels::WithDebug;
        SCOPED_TRACE(withDebug ? "with debug" : "as configured");
        MessageLog log(levels);
        EngineWarning("ComputeLutProfile: missing record %d\n", 2);
        EngineDebug("white RGB = %d", 1);
        const QList<MessageLog::Entry> entries = MessageLog::entries();
        ASSERT_EQ(entries.size(), withDebug ? 2 : 1);
        EXPECT_EQ(entries[0].type, QtWarningMsg);
        EXPECT_EQ(entries[0].category, "velmor.engine");
        EXPECT_EQ(entries[0].text, "ComputeLutProfile: missing record 2");
        if (withDebug) {
            EXPECT_EQ(entries[1].type, QtDebugMsg);
            EXPECT_EQ(entries[1].text, "white RGB = 1");
        }
    }
    SetEngineLogSink(nullptr);
}

} // namespace
