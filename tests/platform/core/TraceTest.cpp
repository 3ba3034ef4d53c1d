#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Clock.hpp"
#include "platform/core/Trace.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> kinds_of(const std::vector<TraceFields>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(line["ev"].get<std::string>());
    return out;
}

// A reader that asked for some kinds gets exactly those, stamped as the file would have them;
// nothing else is captured for it, and nobody wants the other kinds' fields built.
TEST(Trace, AReaderCapturesOnlyTheKindsItAskedFor) {
    Clock clock(1.0 / 60.0);
    Trace trace;
    trace.set_clock(&clock);
    EXPECT_FALSE(trace.on());
    trace.capture_kinds({"scene", "state"});
    trace.capture_kinds({"state", "load"});
    EXPECT_TRUE(trace.on());
    EXPECT_TRUE(trace.wants("load"));
    EXPECT_FALSE(trace.wants("anim"));
    clock.advance_frame();
    for (const char* ev : {"anim", "scene", "active", "state", "load", "log"})
        trace.emit(ev, {{"obj", "A"}});
    const auto taken = trace.take_captured();
    EXPECT_EQ(kinds_of(taken), (std::vector<std::string>{"scene", "state", "load"}));
    EXPECT_EQ(taken[0].dump(), R"({"f":1,"t":0.016667,"ev":"scene","obj":"A"})");
    EXPECT_TRUE(trace.captured().empty()) << "taken, not copied: the next look starts afresh";

    // Every kind for a while (the inspector), then back to the reader's kinds.
    trace.capture(true);
    trace.emit("anim");
    trace.capture(false);
    trace.emit("anim");
    trace.emit("scene");
    EXPECT_EQ(kinds_of(trace.take_captured()), (std::vector<std::string>{"anim", "scene"}));
}

// The file's lines are the text the whole line's object dumps to, byte for byte, whatever the
// fields hold; a field named like a stamp takes the stamp's place as it always did.
TEST(Trace, FileLinesAreTheLinesObjectDumped) {
    struct Case {
        const char* ev;
        TraceFields fields;
    };
    const std::vector<Case> cases{
        {"release", TraceFields::object()},
        {"spawn", {{"obj", "Level/Enemy"}, {"id", 42}, {"pos", {1.5f, -0.0f, 3.0f}}}},
        {"group", {{"opacity", 0.3}, {"interactable", true}, {"blocks", false}}},
        {"text", {{"text", "caf\xc3\xa9 \"q\" \\ \n\t"}}},
        {"text", {{"text", std::string("bad \xff byte")}}},
        {"store", {{"key", "lck"}, {"kind", "int"}, {"value", -7}}},
        {"timescale", {{"value", 1.0}}},
        {"signal", {{"t", "shadowed"}, {"name", "x"}}},
        {"signal", {{"name", "x"}, {"ev", "renamed"}}},
        {"anim", {{"value", nullptr}, {"list", TraceFields::array()}, {"nested", {{"a", {{"b", 2}}}}}}},
    };
    const fs::path path = fs::path(::testing::TempDir()) / ("vezu_trace_" + std::to_string(getpid()));
    Clock clock(1.0 / 60.0);
    std::string expected;
    {
        Trace trace;
        trace.set_clock(&clock);
        ASSERT_TRUE(trace.open(path.string()));
        for (const Case& c : cases) {
            clock.advance_frame();
            trace.emit(c.ev, c.fields);
            TraceFields line = TraceFields::object();
            line["f"] = clock.frame();
            line["t"] = std::round(clock.time() * 1e6) / 1e6;
            line["ev"] = c.ev;
            for (auto& [key, value] : c.fields.items())
                line[key] = value;
            expected += line.dump(-1, ' ', false, TraceFields::error_handler_t::replace) + "\n";
        }
        trace.close();
    }
    EXPECT_EQ(file_text(path), expected);
    fs::remove(path);
}

// Written in blocks, the file still holds every line once the trace closes or goes away.
TEST(Trace, ABufferedFileHoldsEveryLineAtClose) {
    const fs::path path = fs::path(::testing::TempDir()) / ("vezu_trace_many_" + std::to_string(getpid()));
    {
        Trace trace;
        ASSERT_TRUE(trace.open(path.string()));
        for (int k = 0; k < 20000; ++k)
            trace.emit("log", {{"text", "line " + std::to_string(k)}});
    }
    std::ifstream in(path);
    int lines = 0;
    std::string last;
    for (std::string line; std::getline(in, line); ++lines)
        last = line;
    EXPECT_EQ(lines, 20000);
    EXPECT_EQ(last, R"({"f":0,"t":0.0,"ev":"log","text":"line 19999"})");
    fs::remove(path);
}

// An object's writes of one frame are one line where the first came; lines after it keep their
// order; the next frame, the end of the frame and the close each end the merging, and the file
// holds the same lines as a reader.
TEST(Trace, AnObjectsWritesOfAFrameAreOneLineInPlace) {
    const fs::path path = fs::path(::testing::TempDir()) / ("vezu_trace_merge_" + std::to_string(getpid()));
    Clock clock(1.0 / 60.0);
    std::vector<std::string> read;
    {
        Trace trace;
        trace.set_clock(&clock);
        ASSERT_TRUE(trace.open(path.string()));
        trace.capture(true);
        trace.merge("anim", 7, "Hero", "Move", "bool", true);
        trace.emit("cue", {{"op", "play"}});
        trace.merge("anim", 8, "Foe", "Die", "trigger", true);
        trace.merge("anim", 7, "Hero", "Speed", "float", 2.5);
        trace.end_frame();
        trace.merge("anim", 7, "Hero", "Speed", "float", 3.0);
        clock.advance_frame();
        trace.merge("anim", 7, "Hero", "Move", "bool", false);
        trace.emit("log", {{"text", "x"}});
        for (const auto& line : trace.take_captured())
            read.push_back(line.dump());
    }
    const std::vector<std::string> expected{
        R"({"f":0,"t":0.0,"ev":"anim","obj":"Hero","id":7,"writes":[{"param":"Move","op":"bool","value":true},{"param":"Speed","op":"float","value":2.5}]})",
        R"({"f":0,"t":0.0,"ev":"cue","op":"play"})",
        R"({"f":0,"t":0.0,"ev":"anim","obj":"Foe","id":8,"writes":[{"param":"Die","op":"trigger","value":true}]})",
        R"({"f":0,"t":0.0,"ev":"anim","obj":"Hero","id":7,"writes":[{"param":"Speed","op":"float","value":3.0}]})",
        R"({"f":1,"t":0.016667,"ev":"anim","obj":"Hero","id":7,"writes":[{"param":"Move","op":"bool","value":false}]})",
        R"({"f":1,"t":0.016667,"ev":"log","text":"x"})",
    };
    EXPECT_EQ(read, expected);
    std::string text;
    for (const auto& line : expected)
        text += line + "\n";
    EXPECT_EQ(file_text(path), text);
    fs::remove(path);
}

}  // namespace
}  // namespace vezu
