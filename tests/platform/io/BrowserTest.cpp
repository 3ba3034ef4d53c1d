/*
 * Drives Browser through a table of addresses and checks its verdict, its list of opened
 * addresses, its trace and its log together. An accepted address leaves one "url" event in the
 * trace. A refused one leaves one log line giving the reason, and nothing in the opened list. Each
 * row gets its own World, because the trace and log it owns are counted from empty.
 */
#include "platform/io/Browser.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

TEST(Browser, OpensOnlyWebAddresses) {
    struct Case {
        // A std::string, so that the row with a NUL byte keeps its full 23 bytes: 21 up to the
        // last slash, the NUL and the x.
        std::string url;
        const char* refusal;  // empty: opened
    };
    const Case cases[] = {
        {"https://vezu.example/film", ""},
        {"http://vezu.example", ""},
        {"HTTPS://Vezu.Example/?a=1&b=2", ""},
        {"file:///etc/passwd", "only http:// and https:// addresses are opened"},
        {"javascript:alert(1)", "only http:// and https:// addresses are opened"},
        {"ftp://vezu.example", "only http:// and https:// addresses are opened"},
        {"", "only http:// and https:// addresses are opened"},
        {"https:/vezu.example", "only http:// and https:// addresses are opened"},
        {" https://vezu.example", "only http:// and https:// addresses are opened"},
        {"https://vezu.example/a b", "contains a space"},
        {"https://vezu.example/\n--help", "contains a control character"},
        {std::string("https://vezu.example/\0x", 23), "contains a control character"},
        {"https://", "has no host"},
        {"https:///etc/passwd", "has no host"},
        {"https://vezu.example/" + std::string(3000, 'a'), "longer than 2048 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        World world(test::quiet_config());
        // Capture has to be on before open() runs, since the checks read the event back from
        // captured().
        world.trace().capture(true);
        Browser browser(world.trace(), world.log());
        const bool opened = browser.open(c.url);
        EXPECT_EQ(opened, std::string(c.refusal).empty());
        if (opened) {
            ASSERT_EQ(browser.opened().size(), 1u);
            ASSERT_EQ(world.trace().captured().size(), 1u);
            EXPECT_EQ(world.trace().captured()[0]["ev"], "url");
            EXPECT_EQ(world.trace().captured()[0]["url"], c.url);
        } else {
            EXPECT_TRUE(browser.opened().empty());
            // ASSERT stops the test here on a wrong count, because the next checks index the first
            // line.
            ASSERT_EQ(world.log().lines().size(), 1u);
            EXPECT_NE(world.log().lines()[0].find(c.refusal), std::string::npos) << world.log().lines()[0];
            // One line, whatever the address held.
            EXPECT_EQ(world.log().lines()[0].find('\n'), std::string::npos);
            for (const auto& line : world.trace().captured())
                EXPECT_NE(line["ev"], "url");
        }
    }
}

}  // namespace
}  // namespace vezu
