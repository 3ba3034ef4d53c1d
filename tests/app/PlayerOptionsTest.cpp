/*
 * Checks that the player's options survive the trip to JSON text and back, and how OptionsFile
 * keeps them on disk. The plain tests hand strings to parse_options and look at the result and the
 * error text. The fixture tests each get a fresh temporary folder, open an OptionsFile in it and
 * collect what it logs in lines_. Most then copy options(), alter a field, pass the copy to
 * change() and look at the disk or the log. lines_ is emptied at each open(), so what it holds
 * belongs to the latest opening and the changes after it.
 */
#include "app/PlayerOptions.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vezu::app {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

class OptionsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real folder name over the X's, so the pattern must be a writable
        // string and is worth keeping only once the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "vezu-options-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code the removal cannot throw out of TearDown when something in the folder
        // resists.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The log callback holds this fixture, so the returned OptionsFile must not outlive the test.
    // Clearing comes first because the constructor may already log.
    OptionsFile open(const fs::path& p) {
        lines_.clear();
        return OptionsFile(p.string(), [this](const std::string& l) { lines_.push_back(l); });
    }
    fs::path dir_;
    std::vector<std::string> lines_;
};

TEST(PlayerOptionsTest, TheFileTextReadsBackAsTheSameOptions) {
    // effects_volume and vibration move away from their defaults of 100 and true, so leaving
    // either out of the text would make the comparison fail.
    PlayerOptions o;
    o.music_volume = 30;
    o.effects_volume = 70;
    o.mute = true;
    o.vibration = false;
    o.fullscreen = true;
    o.text_size = PlayerOptions::TextSize::large;
    o.quality = PlayerOptions::Quality::low;
    PlayerOptions back;
    std::string error;
    ASSERT_TRUE(parse_options(options_json(o), "f", back, error)) << error;
    EXPECT_EQ(back, o);
    // The volume is still 30 here; mute alone brings the gain to exactly 0.
    EXPECT_EQ(o.music_gain(), 0.0f) << "muted";
}

// Each damaged file names the file and the field, and leaves every option at its default.
TEST(PlayerOptionsTest, ADamagedFileNamesItsFieldAndKeepsTheDefaults) {
    struct Case {
        const char* text;
        const char* field;
    };
    // The rows cover a value past its range (101), wrong JSON types, a fraction for a whole
    // number, an unknown name, and a missing or unknown version. The last two have no field to
    // blame, so a piece of the message is searched for instead.
    const Case cases[] = {
        {"{\"version\": 1, \"music_volume\": 101}", "music_volume"},
        {"{\"version\": 1, \"effects_volume\": \"loud\"}", "effects_volume"},
        {"{\"version\": 1, \"music_volume\": 5.5}", "music_volume"},
        {"{\"version\": 1, \"mute\": 1}", "mute"},
        {"{\"version\": 1, \"text_size\": \"huge\"}", "text_size"},
        {"{\"version\": 1, \"quality\": 2}", "quality"},
        {"{\"music_volume\": 50}", "version"},
        {"{\"version\": 9, \"music_volume\": 50}", "version"},
        {"{\"version\": 1, \"music_volume\": 5", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
    };
    for (const Case& c : cases) {
        PlayerOptions o;
        std::string error;
        EXPECT_FALSE(parse_options(c.text, "/x/options.json", o, error)) << c.text;
        // rfind from position 0 can match only at the very start, which makes this a prefix check.
        EXPECT_EQ(error.rfind("/x/options.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
        EXPECT_EQ(o, PlayerOptions{}) << c.text;
    }
}

TEST(PlayerOptionsTest, AFieldAnOlderFileLacksKeepsItsDefault) {
    PlayerOptions o;
    std::string error;
    // Only the version has to be there: 40 is taken from the text, while the absent fields stay at
    // 100 and true.
    ASSERT_TRUE(parse_options("{\"version\": 1, \"music_volume\": 40}", "f", o, error)) << error;
    EXPECT_EQ(o.music_volume, 40);
    EXPECT_EQ(o.effects_volume, 100);
    EXPECT_TRUE(o.vibration);
}

TEST_F(OptionsFileTest, AChangeIsWrittenWholeAndReadNextTimeWithNoFileLeftBeside) {
    // Neither config nor vezu exists yet, so change() has to make both folders before it can
    // write.
    const fs::path p = dir_ / "config" / "vezu" / "options.json";
    {
        OptionsFile file = open(p);
        EXPECT_TRUE(lines_.empty()) << "no file yet is the first run";
        PlayerOptions o = file.options();
        o.music_volume = 20;
        EXPECT_TRUE(file.change(o));
    }
    // One entry in the folder means the options file is there and no temporary file was left next
    // to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
    OptionsFile again = open(p);
    EXPECT_EQ(again.options().music_volume, 20);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(OptionsFileTest, ADamagedFileIsNotWrittenOverUntilAnOptionChanges) {
    const fs::path p = dir_ / "options.json";
    write_all(p, "{\"version\": 1, \"mute\": \"yes\"}");
    OptionsFile file = open(p);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find(p.string() + ": mute"), std::string::npos) << lines_[0];
    EXPECT_EQ(file.options(), PlayerOptions{});
    // Opening only reports the damage; the old text stays byte for byte until change() replaces
    // it.
    EXPECT_EQ(read_all(p), "{\"version\": 1, \"mute\": \"yes\"}");
    PlayerOptions o = file.options();
    o.vibration = false;
    EXPECT_TRUE(file.change(o));
    EXPECT_NE(read_all(p).find("\"vibration\": false"), std::string::npos);
}

// A link, a FIFO or a folder at the path: one line, the defaults, and nothing written through it.
TEST_F(OptionsFileTest, WhatIsNotAPlainFileIsRefusedAndNeverWritten) {
    const fs::path target = dir_ / "elsewhere.json";
    write_all(target, "{\"version\": 1, \"music_volume\": 10}");
    struct Case {
        const char* name;
        // The makers capture nothing, so they convert to a plain function pointer. A failed ASSERT
        // inside one leaves only that maker, not the test.
        void (*make)(const fs::path& at, const fs::path& target);
        const char* said;
    };
    const Case cases[] = {
        {"link", [](const fs::path& at, const fs::path& t) { fs::create_symlink(t, at); }, "a link"},
        {"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "a FIFO"},
        {"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, "a folder"},
    };
    for (const Case& c : cases) {
        const fs::path p = dir_ / (std::string(c.name) + ".json");
        c.make(p, target);
        // A blocking open of a FIFO for reading waits for a writer, so opening that path without
        // looking at its type first would hang the test.
        OptionsFile file = open(p);
        ASSERT_EQ(lines_.size(), 1u) << c.name;
        EXPECT_NE(lines_[0].find(c.said), std::string::npos) << lines_[0];
        EXPECT_EQ(file.options(), PlayerOptions{}) << c.name;
        PlayerOptions o;
        o.music_volume = 50;
        // false means the change was not stored, yet options() takes the new value all the same.
        EXPECT_FALSE(file.change(o)) << c.name;
        EXPECT_EQ(file.options().music_volume, 50) << "it still holds for the run";
        EXPECT_EQ(read_all(target), "{\"version\": 1, \"music_volume\": 10}") << c.name;
        // symlink_status looks at the link itself; status would follow it and report the target's
        // plain file.
        EXPECT_EQ(fs::symlink_status(p).type(), c.name == std::string("link")   ? fs::file_type::symlink
                                                : c.name == std::string("fifo") ? fs::file_type::fifo
                                                                                : fs::file_type::directory);
    }
}

// Something planted at the name the new file is written under is refused and left where it is.
TEST_F(OptionsFileTest, WhatLiesAtTheNewFilesNameIsLeftAlone) {
    const fs::path p = dir_ / "options.json";
    // This must spell the name change() writes under, for example .options.json.4242.tmp in
    // process 4242. With another name the link would be in nobody's way and the change would
    // succeed.
    const fs::path temp = dir_ / (".options.json." + std::to_string(::getpid()) + ".tmp");
    // The link points at nothing, so a write that followed it would create "elsewhere", which is
    // looked for below.
    fs::create_symlink(dir_ / "elsewhere", temp);
    OptionsFile file = open(p);
    PlayerOptions o;
    o.effects_volume = 40;
    EXPECT_FALSE(file.change(o));
    // A missing options file is not logged on opening, so the single line comes from change().
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("could not be kept"), std::string::npos) << lines_[0];
    EXPECT_EQ(fs::symlink_status(temp).type(), fs::file_type::symlink);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
    EXPECT_FALSE(fs::exists(p));
}

TEST_F(OptionsFileTest, MemoryKeepsNothingAndTheDefaultPathFollowsTheConfigHome) {
    OptionsFile file = open(OptionsFile::kMemory);
    PlayerOptions o;
    o.mute = true;
    EXPECT_TRUE(file.change(o));
    EXPECT_TRUE(file.options().mute);
#ifdef __EMSCRIPTEN__
    // A page keeps them in its own storage, whatever the environment says.
    EXPECT_EQ(OptionsFile::default_path(), "");
    return;
#endif
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // A later setenv may invalidate the pointer from getenv, so the text is copied now; afterwards
    // old only tells whether the variable was set.
    const std::string saved = old ? old : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(OptionsFile::default_path(), "/cfg/vezu/options.json");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/p", 1);
    // A relative XDG_CONFIG_HOME is passed over, and the path falls back to .config under HOME.
    EXPECT_EQ(OptionsFile::default_path(), "/home/p/.config/vezu/options.json");
    ::setenv("HOME", home.c_str(), 1);
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vezu::app
