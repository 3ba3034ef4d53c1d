/*
 * Starts the built program through a shell with awkward paths and limits, then checks its exit
 * status, its error text and what is left on disk. The fixture gives each test a fresh temporary
 * folder, which also holds the program's captured standard error. The refusals of a path expect
 * status 2, the failed writes expect status 1, and a foreign store file is reported while the run
 * still ends with 0.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/VezuProcess.hpp"

// End to end: what build/vezu does with files that are not plain files of its own: FIFOs and
// devices given as outputs, outputs that fill up, another program's file as the store, a content
// folder that is a link loop.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::shell_quoted;

const std::string kContent = VEZU_SOURCE_DIR "/tests/content";
// The shipped content: its level writes a trace and a dump of many kilobytes, and it has cues.
const std::string kShipped = VEZU_SOURCE_DIR "/content";

// A status of -1 means that no normal exit was seen. Splitting the error text into lines lets a
// test demand one exact line and nothing beside it.
struct Outcome {
    int status = -1;
    std::string err;
    std::vector<std::string> err_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

class OutsideFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // final folder name is read back from that string.
        std::string pattern = (fs::temp_directory_path() / "vezu-outside-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed clean-up from throwing out of the tear-down.
        // Symbolic links are removed themselves, not followed, so the link loop below can be
        // cleaned up too.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs build/vezu headless on `content` through /bin/sh: `before` comes first (limits,
    // traps), `stdout_to` takes its standard output. A run that blocks is ended after a minute
    // (status 124) instead of holding the suite.
    Outcome vezu(const std::vector<std::string>& args, const std::string& before = "",
                 const std::string& stdout_to = "/dev/null", const std::string& content = kContent) {
        // The exec puts timeout in the shell's place, and file size limits and ignored signals set
        // in `before` carry over to the program. Anything in `before` must therefore end with a
        // separator such as a semicolon, or exec would become an argument of it.
        std::string cmd = before + " exec timeout 60 " + shell_quoted(VEZU_BINARY) +
                          " --headless --content " + shell_quoted(content);
        for (const auto& a : args)
            cmd += " " + shell_quoted(a);
        // The file lies inside the test's own folder, so it shows up in any listing of that
        // folder, and the next run in the same test overwrites it.
        const fs::path err = dir_ / "stderr.txt";
        // `stdout_to` is put in unquoted, so it has to be a plain path such as /dev/full. Standard
        // input is empty, so a read from it ends at once.
        cmd += " >" + stdout_to + " 2>" + shell_quoted(err.string()) + " </dev/null";
        // The arguments are quoted once for the inner shell; the whole command is quoted again
        // because std::system passes it through a shell of its own.
        const int raw = std::system(("sh -c " + shell_quoted(cmd)).c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = read_file(err);
        return r;
    }

    fs::path dir_;
};

TEST_F(OutsideFiles, AnOutputAtAFifoOrADeviceIsRefusedAtOnce) {
    const fs::path fifo = dir_ / "out.fifo";
    // Nobody opens the other end. A plain open for writing would wait for a reader, and a plain
    // open for reading would wait for a writer, until timeout ends the run with 124.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::string f = fifo.string();
    const Case cases[] = {
        {{"--trace", f}, "vezu: --trace " + f + ": cannot be written: is a FIFO, not a regular file"},
        {{"--dump", f}, "vezu: --dump " + f + ": cannot be written: is a FIFO, not a regular file"},
        {{"--screenshot", f},
         "vezu: --screenshot " + f + ": cannot be written: is a FIFO, not a regular file"},
        {{"--record", f}, "vezu: --record " + f + ": cannot be written: is a FIFO, not a regular file"},
        {{"--autoplay", "--balance-out", f},
         "vezu: --balance-out " + f + ": cannot be written: is a FIFO, not a regular file"},
        {{"--dump", "/dev/null"},
         "vezu: --dump /dev/null: cannot be written: is a character device, not a regular file"},
        {{"--cue", "sfx_swing_light", "--out", f},
         "vezu: --out " + f + ": cannot be written: is a FIFO, not a regular file"},
        {{"--script", f}, f + ": is a FIFO, expected a regular file"},
    };
    // The common arguments ask for a single frame, so a case that is not refused ends quickly
    // unless it blocks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = {"--store", ":memory:", "--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = vezu(args, "", "/dev/null", kShipped);
        EXPECT_EQ(r.status, 2) << "124: it waited on the FIFO";
        // Comparing the whole list also rules out a second message after the refusal.
        EXPECT_EQ(r.err_lines(), std::vector<std::string>{c.line});
    }
    struct stat st;
    // lstat looks at the path itself. The node must still be a FIFO, so a run may not have
    // replaced it with a regular file.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(OutsideFiles, AWriteThatFailsIsAnErrorLineAndExitOne) {
    // A file size limit of 16 KiB stands in for a full disk; the full device for a full standard
    // output.
    const std::string limited = "trap '' XFSZ; ulimit -f 16;";
    // Tried first because the limited cases prove nothing in a shell that rejects the limit. The
    // trap matters as well: going past the limit raises XFSZ, which by default kills the process.
    // With the signal ignored, the write itself fails with "File too large", and the program can
    // report it.
    ASSERT_EQ(std::system("sh -c 'ulimit -f 16' 2>/dev/null"), 0) << "this shell cannot limit file sizes";
    const std::string trace = (dir_ / "trace.jsonl").string();
    const std::string dump = (dir_ / "dump.json").string();
    const std::string wav = (dir_ / "swing.wav").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string before;
        std::string stdout_to;
        std::string says;
    };
    // The cases differ in when the failure can show: /dev/full opens normally and fails only when
    // data is written to it, and a limited file accepts data up to its limit. A successful open,
    // or a first good write, therefore says nothing about the end result.
    const Case cases[] = {
        {"a trace file on a full disk",
         {"--trace", trace},
         limited,
         "/dev/null",
         "vezu: --trace " + trace + ": the trace could not be written completely: File too large"},
        {"a dump file on a full disk",
         {"--dump", dump},
         limited,
         "/dev/null",
         "run: the dump could not be written to " + dump + ": File too large"},
        {"the trace on a full standard output",
         {"--trace", "-"},
         "",
         "/dev/full",
         "vezu: --trace -: the trace could not be written completely: No space left on device"},
        {"the dump on a full standard output",
         {"--dump", "-"},
         "",
         "/dev/full",
         "run: the dump could not be written to -: No space left on device"},
        {"a cue's sound on a full disk",
         {"--cue", "sfx_swing_light", "--out", wav},
         limited,
         "/dev/null",
         "vezu: --out " + wav + ": cannot be written: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Thirty seconds of the first level make the trace long enough to run past the limit; the
        // single frame used for the refusals would write far less.
        std::vector<std::string> args = {"--store", ":memory:", "--scene", "1", "--seconds", "30"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = vezu(args, c.before, c.stdout_to, kShipped);
        EXPECT_EQ(r.status, 1) << r.err;
        // Searches for the message instead of comparing all lines, so other output on standard
        // error does not fail the case.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The foreign file must not stop the game: the run ends with 0, says what it found, and leaves the
// bytes as they were.
TEST_F(OutsideFiles, AnotherProgramsFileAsTheStoreIsLeftAsItWas) {
    const fs::path notes = dir_ / "notes.txt";
    std::ofstream(notes) << "my shopping list\n";
    Outcome r = vezu({"--store", notes.string(), "--frames", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(notes), "my shopping list\n");
    std::vector<std::string> files;
    for (const auto& item : fs::directory_iterator(dir_))
        files.push_back(item.path().filename().string());
    // A directory iterator gives names in no set order, so they are sorted before the comparison.
    std::sort(files.begin(), files.end());
    // stderr.txt comes from the fixture's own redirection; any further name would be a backup or a
    // new store made beside the notes.
    EXPECT_EQ(files, (std::vector<std::string>{"notes.txt", "stderr.txt"})) << "nothing moved aside or made";
    EXPECT_NE(r.err.find(notes.string() +
                         " is not a SQLite database, not a Vezu settings store; left it untouched"),
              std::string::npos)
        << r.err;
}

TEST_F(OutsideFiles, AContentFolderThatIsALinkLoopIsRefusedInOneLine) {
    const fs::path loop = dir_ / "loop";
    // The link points at its own path, so resolving it never reaches a folder and the system gives
    // up with the error quoted below.
    fs::create_symlink(loop, loop);
    Outcome r = vezu({"--store", ":memory:", "--frames", "1"}, "", "/dev/null", loop.string());
    // Status 124 here would mean that the program kept following the link until the time limit.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err_lines(), std::vector<std::string>{"vezu: --content " + loop.string() +
                                                      ": not a folder (Too many levels of symbolic links)"});
}

}  // namespace
}  // namespace vezu
