/*
 * Exercises a key-value store of ints and floats kept in a SQLite file or in memory, checking
 * values, log lines and the bytes left on disk. A fixture gives a test its own temporary folder
 * and a quiet log, and a parameterised one runs the common rules on both backings. Helpers build
 * damaged or foreign databases and return their bytes, which a test puts at the store's path
 * before opening it. A damaged store of ours is moved aside and replaced, while something that is
 * not ours stays put and the settings live in memory.
 */
#include "platform/io/SettingsStore.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "platform/core/DevLog.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so comparing with bytes that are not empty also proves
// that the file is still there.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Writes by length, so NUL bytes in the made-up databases reach the file too.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on a file behind the store's back, as another tool would.
void raw_sql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves this helper only; the calling test goes on, already marked as failed.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before SQLite's buffer is freed; on success there is none and the
    // pointer stays null.
    std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    // Closed before the result is checked, so a failing statement leaves no open handle on the
    // file.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The files next to `file` whose names start with `file`'s name and ".corrupt-".
std::vector<fs::path> moved_aside(const fs::path& file) {
    std::vector<fs::path> found;
    std::string prefix = file.filename().string() + ".corrupt-";
    for (const auto& item : fs::directory_iterator(file.parent_path()))
        if (item.path().filename().string().rfind(prefix, 0) == 0) found.push_back(item.path());
    // A directory is listed in no fixed order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vezu-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.db";
        log_.set_echo(false);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Opens whatever file_ names at the moment, so a test may change file_ first. In
    // open_file()->set_int(...) the store is destroyed at the end of the statement, and the next
    // open has to read from disk.
    std::unique_ptr<SettingsStore> open_file() { return SettingsStore::open(file_.string(), log_); }

    fs::path dir_;
    fs::path file_;
    // A store also logs after it is opened, for instance when it refuses a value, so it must be
    // gone before this log is. The tests keep their stores in local variables.
    DevLog log_;
};

// The same rules hold for a file and for memory.
class SettingsStoreRules : public SettingsStoreTest, public ::testing::WithParamInterface<bool> {
protected:
    std::unique_ptr<SettingsStore> open_store() {
        // The parameter is true for a file and false for memory.
        return GetParam() ? open_file() : SettingsStore::open(":memory:", log_);
    }
};

TEST_P(SettingsStoreRules, AbsentKeysReadAsTheFallback) {
    auto store = open_store();
    EXPECT_FALSE(store->has("lck"));
    EXPECT_EQ(store->get_int("lck"), 0);
    EXPECT_EQ(store->get_int("lck", -3), -3);
    EXPECT_EQ(store->get_float("ver"), 0.0f);
    EXPECT_EQ(store->get_float("ver", 1.5f), 1.5f);
    EXPECT_TRUE(store->entries().empty());
    // Asking for an absent key is normal use and leaves no line in the log.
    EXPECT_TRUE(log_.lines().empty());
}

TEST_P(SettingsStoreRules, WritesReadBackAndAKeyHoldsOneKind) {
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> write;
        // Tells which of the two values below is expected; the getter of the other kind must give
        // its fallback.
        bool is_float;
        int int_value;
        float float_value;
    };
    const Case cases[] = {
        {"int", [](SettingsStore& s) { s.set_int("k", 4); }, false, 4, 0.0f},
        {"negative int", [](SettingsStore& s) { s.set_int("k", std::numeric_limits<int>::min()); }, false,
         std::numeric_limits<int>::min(), 0.0f},
        {"float", [](SettingsStore& s) { s.set_float("k", 0.1f); }, true, 0, 0.1f},
        {"float replaced by int",
         [](SettingsStore& s) {
             s.set_float("k", 1.0f);
             s.set_int("k", 2);
         },
         false, 2, 0.0f},
        {"int replaced by float",
         [](SettingsStore& s) {
             s.set_int("k", 2);
             s.set_float("k", 3.25f);
         },
         true, 0, 3.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = open_store();
        c.write(*store);
        EXPECT_TRUE(store->has("k"));
        if (c.is_float) {
            // The exact comparison is intended: a float widened to a double and narrowed again
            // comes back unchanged, even 0.1f.
            EXPECT_EQ(store->get_float("k", -1.0f), c.float_value);
            EXPECT_EQ(store->get_int("k", -7), -7) << "an int read of a float key gives the fallback";
        } else {
            EXPECT_EQ(store->get_int("k", -7), c.int_value);
            EXPECT_EQ(store->get_float("k", -1.0f), -1.0f) << "a float read of an int key gives the fallback";
        }
        // Writing the key with the other kind must replace the entry, not add a second one beside
        // it.
        ASSERT_EQ(store->entries().size(), 1u);
        EXPECT_EQ(store->entries()[0].is_float, c.is_float);
        // The store is closed before its file is deleted, so the next case starts empty. With the
        // memory backing there is no file, and remove just returns false.
        store.reset();
        fs::remove(file_);
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_P(SettingsStoreRules, EveryWriteReachesTheHookAndEntriesAreSorted) {
    auto store = open_store();
    std::vector<std::tuple<std::string, std::string, double>> writes;
    // The hook gets the value as a double, which holds any 32-bit int and any float exactly.
    store->set_write_hook([&](const std::string& key, const char* kind, double value) {
        writes.emplace_back(key, kind, value);
    });
    store->set_int("scr", 120);
    store->set_float("ver", 1.0f);
    store->set_int("lck", 2);
    store->set_int("lck", 3);
    using W = std::tuple<std::string, std::string, double>;
    // Both writes of "lck" are reported, in the order they were made, although the store keeps
    // just the last one.
    EXPECT_EQ(writes, (std::vector<W>{
                          {"scr", "int", 120}, {"ver", "float", 1.0}, {"lck", "int", 2}, {"lck", "int", 3}}));

    std::vector<std::string> keys;
    for (const auto& e : store->entries())
        keys.push_back(e.key);
    // The keys were first written as scr, ver, lck, so this order can come only from sorting.
    EXPECT_EQ(keys, (std::vector<std::string>{"lck", "scr", "ver"}));
}

TEST_P(SettingsStoreRules, NotANumberIsRefusedAndLogged) {
    auto store = open_store();
    store->set_float("ver", 1.0f);
    int hooked = 0;
    // Installed after the first write, so the counter sees nothing but the refused one.
    store->set_write_hook([&](const std::string&, const char*, double) { ++hooked; });
    // SQLite turns a NaN into NULL, which could not be read back as a number. The refusal must
    // leave the earlier 1.0 in place and not reach the hook.
    store->set_float("ver", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(store->get_float("ver"), 1.0f);
    EXPECT_EQ(hooked, 0);
    EXPECT_TRUE(log_.contains("\"ver\": not a number"));
}

INSTANTIATE_TEST_SUITE_P(Backing, SettingsStoreRules, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_F(SettingsStoreTest, ReopeningAFileKeepsEveryValueExactly) {
    const std::vector<std::pair<std::string, int>> ints = {
        {"lck", 4}, {"min", std::numeric_limits<int>::min()}, {"max", std::numeric_limits<int>::max()}};
    // SQLite keeps a real number as an 8-byte double. That holds each of these floats exactly, the
    // smallest denormal and infinity included, so they are compared without a tolerance.
    const std::vector<std::pair<std::string, float>> floats = {
        {"ver", 1.0f},
        {"tenth", 0.1f},
        {"big", FLT_MAX},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"inf", -std::numeric_limits<float>::infinity()}};
    {
        // The store closes at the end of this block, so the reads further down come from the file.
        auto store = open_file();
        for (const auto& [k, v] : ints)
            store->set_int(k, v);
        for (const auto& [k, v] : floats)
            store->set_float(k, v);
    }
    auto store = open_file();
    EXPECT_EQ(store->path(), file_.string());
    // The count shows that no extra row appeared; the loops alone would not notice one.
    EXPECT_EQ(store->entries().size(), ints.size() + floats.size());
    for (const auto& [k, v] : ints)
        EXPECT_EQ(store->get_int(k, -1), v) << k;
    for (const auto& [k, v] : floats)
        EXPECT_EQ(store->get_float(k, -1.0f), v) << k;
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SettingsStoreTest, OpeningCreatesMissingFolders) {
    // Neither "a" nor "b" exists yet, so opening has to create both levels.
    file_ = dir_ / "a" / "b" / "settings.db";
    {
        auto store = open_file();
        EXPECT_EQ(store->path(), file_.string());
        store->set_int("inst", 1);
    }
    EXPECT_EQ(open_file()->get_int("inst"), 1);
}

TEST_F(SettingsStoreTest, AWriteSurvivesTheProcessBeingKilledRightAfter) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens its own store, because a SQLite connection must not be carried across a
        // fork. The parent opens its store after the child is dead.
        DevLog log;
        log.set_echo(false);
        auto store = SettingsStore::open(file_.string(), log);
        store->set_int("lck", 3);
        store->set_float("ver", 1.0f);
        store->set_int("rpl", 2);
        // SIGKILL cannot be caught, so no destructor closes the store. What the parent finds was
        // put in the file by the set calls themselves.
        std::raise(SIGKILL);
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child died from the signal; an earlier exit would mean that the writes were
    // perhaps never made.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto store = open_file();
    EXPECT_EQ(store->path(), file_.string());
    EXPECT_EQ(store->get_int("lck"), 3);
    EXPECT_EQ(store->get_float("ver"), 1.0f);
    EXPECT_EQ(store->get_int("rpl"), 2);
    // An empty log shows that the file was opened as it stood, with no repair or moving aside.
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SettingsStoreTest, KeysWithQuotesAndSqlRoundTrip) {
    // The empty string counts as a key like the others. The key with a NUL inside is built with
    // its length, 10, since a plain literal would end after "nul".
    const std::vector<std::string> keys = {
        "x'); DROP TABLE settings;--",  "\"scr\"",     "a'b\"c", "; DELETE FROM settings; SELECT '", "",
        std::string("nul\0inside", 10), "h\xc3\xa9ros"};
    {
        auto store = open_file();
        // Written first, as the row that would vanish if the SQL inside one of the keys were ever
        // run.
        store->set_int("lck", 4);
        // The values run from 10 upwards, one for each key, so two keys taken for one another
        // would show.
        for (std::size_t i = 0; i < keys.size(); ++i)
            store->set_int(keys[i], static_cast<int>(i) + 10);
    }
    auto store = open_file();
    EXPECT_EQ(store->get_int("lck"), 4);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(store->has(keys[i])) << keys[i];
        EXPECT_EQ(store->get_int(keys[i]), static_cast<int>(i) + 10) << keys[i];
    }
    EXPECT_EQ(store->entries().size(), keys.size() + 1);
    EXPECT_TRUE(log_.lines().empty());
}

// A valid store whose second page is overwritten: SQLite opens it, the integrity check fails.
std::string smashed_store(const fs::path& file) {
    {
        DevLog log;
        log.set_echo(false);
        auto store = SettingsStore::open(file.string(), log);
        // The name without its number has 28 characters, so 400 keys take at least 11200 bytes and
        // cannot fit in one page of 4096.
        for (int i = 0; i < 400; ++i)
            store->set_int("key-with-a-fairly-long-name-" + std::to_string(i), i);
    }
    std::string bytes = read_bytes(file);
    // Overwrites bytes 4112 to 6143. The first page, with SQLite's header and the mark that makes
    // the file ours, stays whole, so the file still counts as a damaged store of ours.
    for (std::size_t i = 4096 + 16; i < 4096 + 2048 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    // The caller gets the bytes and decides where they go; nothing is left at the path that could
    // be taken for the result.
    fs::remove(file);
    return bytes;
}

// A database of some other program: sound, but not ours to write into.
std::string foreign_database(const fs::path& file) {
    raw_sql(file, "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('a', 1);");
    std::string bytes = read_bytes(file);
    fs::remove(file);
    return bytes;
}

// A store of ours whose header page is cut off after its first 100 bytes: still marked as ours.
std::string truncated_store(const fs::path& file) {
    std::string bytes = smashed_store(file);
    // The header still speaks of several pages, but the file now ends inside the first one.
    bytes.resize(1024);
    return bytes;
}

TEST_F(SettingsStoreTest, AnUnusableFileIsMovedAsideUntouchedAndAFreshStoreTakesItsPlace) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> make;
        // Text the log line must contain; an empty string is found in any line, so these cases
        // leave SQLite's wording open.
        const char* reason;
    };
    const Case cases[] = {
        {"damaged page", smashed_store, ""},
        {"cut short", truncated_store, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.make(file_);
        write_bytes(file_, bytes);
        log_.clear();

        auto store = open_file();
        EXPECT_EQ(store->path(), file_.string());
        // The rows of the damaged file are not carried over: the fresh store starts empty.
        EXPECT_TRUE(store->entries().empty());

        auto aside = moved_aside(file_);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_bytes(aside[0]), bytes) << "the moved file keeps every byte";
        ASSERT_EQ(log_.lines().size(), 1u);
        const std::string& line = log_.lines()[0];
        EXPECT_NE(line.find(file_.string() + " is unusable"), std::string::npos) << line;
        EXPECT_NE(line.find(aside[0].string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;

        store->set_int("lck", 2);
        // Closing first makes the next open prove that the value went through the file.
        store.reset();
        EXPECT_EQ(open_file()->get_int("lck"), 2) << "the fresh store is a working file";
        // Still the one line from the first open: the fresh store opens without a complaint.
        EXPECT_EQ(log_.lines().size(), 1u);
        // Removed so that the next case again finds exactly one file moved aside.
        fs::remove(aside[0]);
        fs::remove(file_);
    }
}

TEST_F(SettingsStoreTest, MovingAsideAgainNeverOverwritesAnEarlierDamagedFile) {
    const std::string first = smashed_store(file_);
    std::string second = first;
    // Flipping one bit keeps the size but makes the two damaged files different, so a lost one can
    // be told from a kept one.
    second.back() = static_cast<char>(second.back() ^ 1);
    write_bytes(file_, first);
    // The store is dropped at once; opening it is what moves the damaged file aside.
    open_file();
    write_bytes(file_, second);
    open_file();
    auto aside = moved_aside(file_);
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents = {read_bytes(aside[0]), read_bytes(aside[1])};
    std::vector<std::string> expected = {first, second};
    // Both lists are sorted because the names given to the moved files need not follow the order
    // in which they were moved.
    std::sort(contents.begin(), contents.end());
    std::sort(expected.begin(), expected.end());
    // Compared inside EXPECT_TRUE, so a failure does not print whole binary files.
    EXPECT_TRUE(contents == expected);
}

TEST_F(SettingsStoreTest, WhenTheFileCannotBeMovedAsideTheStoreLivesInMemory) {
    // A name so long that the aside name does not fit the file system's limit.
    file_ = dir_ / (std::string(240, 'n') + ".db");
    const std::string bytes = smashed_store(file_);
    write_bytes(file_, bytes);

    auto store = open_file();
    EXPECT_EQ(store->path(), ":memory:");
    EXPECT_EQ(read_bytes(file_), bytes);
    EXPECT_TRUE(log_.contains("could not be moved aside"));
    EXPECT_TRUE(log_.contains("keeping settings in memory"));
    store->set_int("lck", 3);
    EXPECT_EQ(store->get_int("lck"), 3);
    // Read again after the write: a store that fell back to memory must not touch the file it
    // could not use.
    EXPECT_EQ(read_bytes(file_), bytes);
}

TEST_F(SettingsStoreTest, AFailingWriteIsLoggedAndTheValueHoldsForTheRun) {
    auto store = open_file();
    store->set_int("lck", 1);
    int hooked = 0;
    store->set_write_hook([&](const std::string&, const char*, double) { ++hooked; });
    // Without its folder SQLite cannot create the journal that every write needs.
    fs::remove_all(dir_);

    store->set_int("lck", 2);
    EXPECT_EQ(store->get_int("lck"), 2);
    // The hook hears of writes that were stored; this one holds in memory alone and must not be
    // reported.
    EXPECT_EQ(hooked, 0);
    EXPECT_TRUE(log_.contains("could not write key \"lck\" to " + file_.string()));
}

TEST_F(SettingsStoreTest, RowsThatCannotBeReadAreSkippedAndLeftInTheFile) {
    // Creates the file and its table, then closes the store so that other connections can change
    // them.
    open_file()->set_int("lck", 2);
    // These rows pass the table's own check on the kind, yet their values do not fit it: a word,
    // 4294967296 (two to the 32nd, too big for an int), 1e300 (beyond the largest float) and a
    // blob.
    raw_sql(file_,
            "INSERT INTO settings VALUES ('word', 'int', 'seven');"
            "INSERT INTO settings VALUES ('huge', 'int', 4294967296);"
            "INSERT INTO settings VALUES ('wide', 'float', 1e300);"
            "INSERT INTO settings VALUES ('blob', 'float', x'00');");
    // Kinds outside the two are kept out by the table itself; force one in.
    raw_sql(file_,
            "PRAGMA writable_schema=ON;"
            "UPDATE sqlite_master SET sql = replace(sql, 'CHECK (kind IN (''int'', ''float''))', '')"
            " WHERE name = 'settings';");
    // Runs on a new connection, which reads the edited table definition; the one that made the
    // edit had already loaded the old one.
    raw_sql(file_, "INSERT INTO settings VALUES ('odd', 'text', 1);");

    auto store = open_file();
    EXPECT_EQ(store->path(), file_.string());
    EXPECT_EQ(store->get_int("lck"), 2);
    for (const char* key : {"word", "huge", "wide", "blob", "odd"}) {
        EXPECT_FALSE(store->has(key)) << key;
        EXPECT_TRUE(log_.contains(file_.string() + ": key \"" + std::string(key) + "\"")) << key;
    }
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM settings", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    // Six rows: "lck" and the five that were skipped. Skipping must not delete them.
    EXPECT_EQ(sqlite3_column_int(count, 0), 6);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST_F(SettingsStoreTest, APathThatLooksLikeAUriIsStillAFile) {
    fs::path old = fs::current_path();
    // The odd path is relative, so the working folder is moved to the temporary one for the file
    // to land there.
    fs::current_path(dir_);
    {
        // Read as a URI, this name would ask SQLite for a database in memory, and neither the file
        // nor the value would be there later.
        auto store = SettingsStore::open("file:settings.db?mode=memory", log_);
        store->set_int("lck", 4);
    }
    bool exists = fs::exists(dir_ / "file:settings.db?mode=memory");
    int lck = SettingsStore::open("file:settings.db?mode=memory", log_)->get_int("lck");
    // Results are gathered first and the working folder is restored before the checks, since it is
    // shared by the whole process.
    fs::current_path(old);
    EXPECT_TRUE(exists);
    EXPECT_EQ(lck, 4);
}

TEST_F(SettingsStoreTest, WhatIsNotARegularFileIsLeftAsItIsAndTheStoreLivesInMemory) {
    struct Case {
        const char* kind;
        std::function<bool(const fs::path&)> make;  // false: this machine does not allow it
        mode_t type;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
        // The null device's own numbers; only a privileged test may make one.
        {"a character device",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, S_IFCHR},
        {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Making a device needs rights that an ordinary user lacks, so such a case is skipped with
        // a note instead of failing.
        if (!c.make(file_)) {
            std::cout << "skipped: cannot make " << c.kind << " here\n";
            continue;
        }
        // A FIFO opened for reading and writing never blocks, so a store that wrongly opens it
        // fails this test rather than hanging it.
        int keep_open = c.type == S_IFIFO ? ::open(file_.c_str(), O_RDWR | O_NONBLOCK) : -1;
        log_.clear();

        auto store = open_file();
        EXPECT_EQ(store->path(), ":memory:");
        struct stat st;
        // lstat does not follow links, so it reports the very entry that stands under the name.
        ASSERT_EQ(::lstat(file_.c_str(), &st), 0) << "still there, under its name";
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "still what it was";
        EXPECT_TRUE(moved_aside(file_).empty());
        EXPECT_TRUE(log_.contains(file_.string() + " is " + c.kind + ", not a settings file"));
        store->set_int("lck", 2);
        EXPECT_EQ(store->get_int("lck"), 2);

        if (keep_open >= 0) ::close(keep_open);
        store.reset();
        // remove takes a folder only when it is empty, so it would throw here if the store had put
        // something inside.
        fs::remove(file_);
    }
}

TEST_F(SettingsStoreTest, ALinkIsFollowedAndTheDamagedFileItNamesIsMovedAside) {
    fs::path target = dir_ / "real.db";
    const std::string bytes = smashed_store(target);
    // The helper deleted its file after reading it, so the damaged bytes are put back under the
    // target's name before the link is made.
    write_bytes(target, bytes);
    fs::create_symlink(target, file_);

    // Opening through the link has to replace the damaged target first; the value then goes into
    // the fresh file.
    open_file()->set_int("lck", 5);

    EXPECT_TRUE(fs::is_symlink(file_)) << "the link itself stays";
    // The moved file is looked for under the target's name, not under the link's.
    auto aside = moved_aside(target);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_bytes(aside[0]), bytes);
    EXPECT_EQ(open_file()->get_int("lck"), 5) << "the fresh store is behind the same link";
}

// Every file in the folder with its bytes: what must not change.
std::map<std::string, std::string> folder_contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // Links are tested first, because is_regular_file would follow them and record the target's
    // bytes. A folder is recorded with an empty string, so a new or missing one shows up as well.
    for (const auto& item : fs::recursive_directory_iterator(dir))
        files[item.path().string()] = item.is_symlink() ? "-> " + fs::read_symlink(item.path()).string()
                                      : item.is_regular_file() ? read_bytes(item.path())
                                                               : "";
    return files;
}

TEST_F(SettingsStoreTest, AFileThatIsNotOursIsLeftUntouchedAndTheStoreLivesInMemory) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> make;  // the bytes to put at the store's path
        const char* reason;
    };
    // The garbage is given its length, 26, to keep the NUL inside it. The third case is the
    // 16-byte SQLite signature plus 4080 bytes, one page of 4096. Two of the foreign databases
    // have a table named "settings" with our column names, so the name alone must not make a file
    // ours.
    const Case cases[] = {
        {"a text file", [](const fs::path&) { return std::string("my notes, not a database\n"); },
         "not a SQLite database"},
        {"garbage",
         [](const fs::path&) { return std::string("\x01\x02not a database at all\xff\0\x7f", 26); },
         "not a SQLite database"},
        {"SQLite header then garbage",
         [](const fs::path&) { return std::string("SQLite format 3\0", 16) + std::string(4080, 'z'); },
         "another program's SQLite database"},
        {"another program's database", foreign_database,
         "another program's SQLite database (its tables are not ours)"},
        {"another program's marked database",
         [](const fs::path& file) {
             // 1234 is 0x4d2, the form in which the log line has to show it.
             raw_sql(file, "PRAGMA application_id = 1234; CREATE TABLE settings (key, kind, value);");
             std::string bytes = read_bytes(file);
             fs::remove(file);
             return bytes;
         },
         "another program's SQLite database (application id 0x4d2)"},
        {"another program's database with a write-ahead log",
         [](const fs::path& file) {
             // The write-ahead mode is recorded in the database header, so it outlasts this
             // connection. Closing the last connection folds the log into the main file, whose
             // bytes are then complete.
             raw_sql(file, "PRAGMA journal_mode = WAL; CREATE TABLE settings (key, kind, value);");
             std::string bytes = read_bytes(file);
             fs::remove(file);
             return bytes;
         },
         "another program's SQLite database (it keeps a write-ahead log)"},
    };
    // Each case runs twice, with the foreign file at the store's path and with a link there that
    // leads to it.
    for (const bool through_link : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (through_link ? ", through a link" : ""));
            // A link's target lives in a folder of its own, elsewhere.
            const fs::path elsewhere = dir_ / "elsewhere";
            fs::create_directories(elsewhere);
            const fs::path target = through_link ? elsewhere / "theirs.db" : file_;
            write_bytes(target, c.make(target));
            if (through_link) fs::create_symlink(target, file_);
            // Taken once the file and the link are in place, so a difference later on can come
            // only from the store.
            const auto before = folder_contents(dir_);
            log_.clear();

            auto store = open_file();
            EXPECT_EQ(store->path(), ":memory:");
            store->set_int("lck", 2);
            EXPECT_EQ(store->get_int("lck"), 2);
            // Closed before the comparison, so that anything written on closing would count too.
            store.reset();
            // Merely reading a database in write-ahead mode can make SQLite create helper files
            // next to it; the comparison covers those as well.
            EXPECT_EQ(folder_contents(dir_), before) << "nothing renamed, written or added beside it";
            ASSERT_EQ(log_.lines().size(), 1u);
            const std::string& line = log_.lines()[0];
            EXPECT_NE(line.find(file_.string() + " is " + c.reason), std::string::npos) << line;
            EXPECT_NE(line.find("not a Vezu settings store; left it untouched"), std::string::npos) << line;
            // Through a link, this removes the link and not its target; the target goes with its
            // folder on the next line.
            fs::remove(file_);
            fs::remove_all(elsewhere);
        }
    }
}

TEST_F(SettingsStoreTest, ALinkToNothingMakesNoFileWhereItPoints) {
    const fs::path target = dir_ / "elsewhere" / "settings.db";
    // The target's folder exists, so SQLite could create the file through the link; its absence at
    // the end shows that the store held back.
    fs::create_directories(target.parent_path());
    fs::create_symlink(target, file_);
    auto store = open_file();
    EXPECT_EQ(store->path(), ":memory:");
    store->set_int("lck", 2);
    store.reset();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_TRUE(log_.contains(file_.string() + " is a link to a file that does not exist"));
}

TEST_F(SettingsStoreTest, AnEmptyFileOrAnUnmarkedStoreOfOursIsTakenAndMarked) {
    // Reads the mark over a plain SQLite connection, so the check does not depend on the store. A
    // database that was never marked gives 0.
    auto application_id = [&] {
        sqlite3* db = nullptr;
        sqlite3_open(file_.c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s, nullptr);
        sqlite3_step(s);
        const int id = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return id;
    };
    // An empty file becomes a fresh store in place.
    write_bytes(file_, "");
    open_file()->set_int("lck", 3);
    EXPECT_TRUE(moved_aside(file_).empty());
    EXPECT_EQ(open_file()->get_int("lck"), 3);
    EXPECT_EQ(application_id(), 0x56657a75);
    fs::remove(file_);

    // A store made before stores were marked: our table, no mark. Its values are kept.
    raw_sql(file_,
            "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK (kind IN "
            "('int', 'float')), value NOT NULL) WITHOUT ROWID;"
            "INSERT INTO settings VALUES ('lck', 'int', 4), ('ver', 'float', 1.0);");
    log_.clear();
    auto store = open_file();
    EXPECT_EQ(store->path(), file_.string());
    // The values were there before the mark, so taking over the file must not recreate the table.
    EXPECT_EQ(store->get_int("lck"), 4);
    EXPECT_EQ(store->get_float("ver"), 1.0f);
    store.reset();
    EXPECT_TRUE(moved_aside(file_).empty());
    // Taking over an older store is no fault and is done without a log line.
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_EQ(application_id(), 0x56657a75) << "marked as ours now";
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied at once, since the pointer from getenv may go stale when the
        // variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value means that the variable is absent for the scope, which differs from being
        // set to an empty string.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name has to outlive the object; the callers pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set before; the destructor then removes it instead of
    // setting it to an empty string.
    std::optional<std::string> old_;
};

TEST(SettingsStoreDefaultPath, FollowsTheDataHomeElseTheHomeFolder) {
    struct Case {
        const char* data_home;
        const char* home;
        const char* expected;
    };
    // A data home that is empty or relative counts as if it were not set, and the path is then
    // built from the home folder.
    const Case cases[] = {
        {"/data", "/home/p", "/data/vezu/settings.db"},
        {nullptr, "/home/p", "/home/p/.local/share/vezu/settings.db"},
        {"", "/home/p", "/home/p/.local/share/vezu/settings.db"},
        {"relative/dir", "/home/p", "/home/p/.local/share/vezu/settings.db"},
    };
    for (const auto& c : cases) {
        // Both guards end with each pass of the loop, so the next case starts from the environment
        // the test found.
        ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsStore::default_path(), c.expected) << (c.data_home ? c.data_home : "(unset)");
    }
}

}  // namespace
}  // namespace vezu
