/*
 * Compares what the log echoes to standard error with what it keeps in memory. Standard error is
 * captured before the log is used, so that the whole echo is seen. Folding and the echo level
 * change only the echo: the kept lines stay complete.
 */
#include <gtest/gtest.h>

#include "platform/core/DevLog.hpp"
#include "platform/core/Trace.hpp"

namespace vezu {
namespace {

// A line logged every frame folds into one count on standard error; the kept lines and the
// trace still have every one.
TEST(DevLog, TheEchoFoldsARunOfTheSameLine) {
    Trace trace;
    trace.capture(true);
    testing::internal::CaptureStderr();
    {
        // The inner scope ends the log before the capture is read. No other line follows the last
        // two "North", so nothing else would bring out their count.
        DevLog log;
        log.set_trace(&trace);
        for (const char* text : {"North", "North", "North", "East", "North", "North"})
            log.line(text);
        EXPECT_EQ(log.lines().size(), 6u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "North\n  (the line above 2 more times)\nEast\nNorth\n  (the line above 1 more times)\n");
    EXPECT_EQ(trace.captured().size(), 6u);
}

TEST(DevLog, TheEchoShowsEveryLineOnlyTheWarningsOrNothing) {
    struct Case {
        DevLog::Echo echo;
        std::string err;
    };
    for (const Case& c :
         {Case{DevLog::Echo::all, "North\nstore moved aside\nEast\n"},
          Case{DevLog::Echo::warnings, "store moved aside\n"}, Case{DevLog::Echo::none, ""}}) {
        testing::internal::CaptureStderr();
        DevLog log;
        log.set_echo(c.echo);
        log.line("North");
        log.warning("store moved aside");
        log.line("East");
        // Read while the log still lives: an echoed line does not wait for the log to end.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"North", "store moved aside", "East"}));
        EXPECT_EQ(log.warnings(), (std::vector<std::string>{"store moved aside"}));
    }
}

}  // namespace
}  // namespace vezu
