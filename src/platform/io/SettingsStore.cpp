#include "platform/io/SettingsStore.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "platform/core/DevLog.hpp"

namespace vezu {

namespace {

constexpr const char* kMemory = ":memory:";
// Marks a file as ours ("Vezu") so that another program's database is never written into.
constexpr int kApplicationId = 0x56657a75;
constexpr int kSchemaVersion = 1;

// Files that sit next to a SQLite database and belong to it.
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};

// Owns a prepared statement for the length of a scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    int prepare_rc() const { return rc_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

// Runs a statement of one row and one column and gives that column as text ("" when no row).
int single_text(sqlite3* db, const char* sql, std::string& out) {
    Statement s(db, sql);
    if (s.prepare_rc() != SQLITE_OK) return s.prepare_rc();
    int rc = sqlite3_step(s.get());
    out.clear();
    if (rc == SQLITE_ROW) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        if (text != nullptr) out.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    return rc;
}

int single_int(sqlite3* db, const char* sql, long long& out) {
    Statement s(db, sql);
    if (s.prepare_rc() != SQLITE_OK) return s.prepare_rc();
    int rc = sqlite3_step(s.get());
    out = 0;
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_int64(s.get(), 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// What the path names when it is there and is not a regular file (after links): "" otherwise.
std::string other_kind_of_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

// A link to the store is followed to the file itself, so that the file (not the link) is what is
// moved aside and replaced, and its journal sits next to it, where SQLite puts it.
std::string resolve_link(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

// 0 or an errno. Never replaces an existing file.
int rename_no_replace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // File systems without the atomic form: check first. Nothing else names files like ours.
    if (path_exists(to)) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string local_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    char text[32] = "unknown-time";
    if (::localtime_r(&now, &tm) != nullptr) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

struct MoveAside {
    bool moved = false;     // the database file itself is at `aside`
    bool complete = false;  // and so are its journal files
    std::string aside;
    std::string error;
};

// Renames a damaged store and its journal files to <path>.corrupt-<local time>[-n], keeping
// every byte of them for a developer to look at.
MoveAside move_aside(const std::string& path) {
    MoveAside result;
    const std::string stem = path + ".corrupt-" + local_stamp();
    for (int n = 1; n <= 1000 && !result.moved; ++n) {
        std::string candidate = n == 1 ? stem : fmt::format("{}-{}", stem, n);
        bool taken = path_exists(candidate);
        for (const char* sidecar : kSidecars)
            taken = taken || path_exists(candidate + sidecar);
        if (taken) continue;
        int err = rename_no_replace(path, candidate);
        if (err == EEXIST) continue;
        if (err != 0) {
            result.error = std::strerror(err);
            return result;
        }
        result.moved = true;
        result.aside = candidate;
    }
    if (!result.moved) {
        result.error = "every aside name is taken";
        return result;
    }
    // A journal left behind would be taken for the fresh store's.
    for (const char* sidecar : kSidecars) {
        std::string from = path + sidecar;
        if (!path_exists(from)) continue;
        if (std::string kind = other_kind_of_file(from); !kind.empty()) {
            result.error = fmt::format("{} is {}, left as it is", from, kind);
            return result;
        }
        int err = rename_no_replace(from, result.aside + sidecar);
        if (err != 0) {
            result.error = fmt::format("{}: {}", from, std::strerror(err));
            return result;
        }
    }
    result.complete = true;
    return result;
}

// SQLite reads a name starting with "file:" as a URI with options; a path is always a path.
std::string sqlite_file_name(const std::string& path) {
    if (path.rfind("file:", 0) == 0) return "./" + path;
    return path;
}

// Whose file the store's path names, told before SQLite may touch it: opening a database for
// writing can roll back its journal, and moving a file aside takes it from its owner.
enum class Owner {
    none,     // nothing there yet
    ours,     // a store of ours (or an empty file or an empty database, ours to make one)
    foreign,  // another program's file or database, or one we cannot tell: left untouched
};

struct Ownership {
    Owner owner = Owner::none;
    std::string why;  // for foreign: what the file is
};

// A SQLite file begins with this; its application id is the big-endian word at byte 68 and its
// journal mode (2 for WAL) the bytes at 18 and 19.
constexpr char kSqliteMagic[] = "SQLite format 3";
constexpr std::size_t kHeaderBytes = 100;

// Whether a database with no application id holds exactly our table: a store made before stores
// were marked. Looked at read-only, so that nothing in the file changes.
bool has_only_our_table(const std::string& path, long long& objects) {
    sqlite3* db = nullptr;
    const std::string name = sqlite_file_name(path);
    bool ours = false;
    objects = -1;
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        long long tables = 0;
        if (single_int(db, "SELECT count(*) FROM sqlite_master", objects) == SQLITE_OK &&
            single_int(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'",
                       tables) == SQLITE_OK &&
            objects == 1 && tables == 1) {
            std::string columns;
            ours = single_text(db,
                               "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                               "pragma_table_info('settings') ORDER BY cid)",
                               columns) == SQLITE_OK &&
                   columns == "key,kind,value";
        }
    }
    sqlite3_close_v2(db);
    return ours;
}

Ownership owner_of(const std::string& path) {
    Ownership result;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return result;
    // Only the first bytes are wanted; a file too large to read whole is still looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A link that names nothing: no file is made elsewhere through it.
        result.owner = Owner::foreign;
        result.why = errno == ENOENT
                         ? std::string("a link to a file that does not exist")
                         : std::string("a file that cannot be read (") + std::strerror(errno) + ")";
        return result;
    }
    char bytes[kHeaderBytes];
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got == 0 && S_ISREG(st.st_mode)) {
        result.owner = Owner::ours;
        return result;
    }
    result.owner = Owner::foreign;
    if (got < static_cast<ssize_t>(kHeaderBytes) ||
        std::memcmp(bytes, kSqliteMagic, sizeof kSqliteMagic) != 0) {
        result.why = "not a SQLite database";
        return result;
    }
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const long long application_id =
        static_cast<long long>(byte(68)) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71);
    if (application_id == kApplicationId) {
        result.owner = Owner::ours;
        return result;
    }
    if (application_id != 0) {
        result.why = fmt::format("another program's SQLite database (application id {:#x})", application_id);
        return result;
    }
    // Our stores never use a write-ahead log; opening one would make its -wal and -shm files.
    if (byte(18) == 2 || byte(19) == 2) {
        result.why = "another program's SQLite database (it keeps a write-ahead log)";
        return result;
    }
    long long objects = -1;
    if (has_only_our_table(path, objects) || objects == 0) {
        result.owner = Owner::ours;
        return result;
    }
    result.why = objects < 0 ? "a SQLite database that cannot be looked at read-only"
                             : "another program's SQLite database (its tables are not ours)";
    return result;
}

}  // namespace

enum class SettingsStore::Outcome {
    ok,
    damaged,      // the file is not a usable store: move it aside
    unavailable,  // busy, out of memory or disk full: leave the file alone
};

struct SettingsStore::Attempt {
    Outcome outcome = Outcome::ok;
    std::string reason;
};

SettingsStore::Attempt SettingsStore::failed(sqlite3* db, int rc, std::string_view what) {
    Outcome outcome = Outcome::damaged;
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_FULL:
        case SQLITE_INTERRUPT:
            outcome = Outcome::unavailable;
            break;
        default:
            break;
    }
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return {outcome, fmt::format("{}: {}", what, message)};
}

std::string SettingsStore::default_path() {
    // The XDG rules ignore a relative data home.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/vezu/settings.db";
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    // No home at all: nowhere sensible to keep settings.
    if (home.empty()) return kMemory;
    return home + "/.local/share/vezu/settings.db";
}

std::unique_ptr<SettingsStore> SettingsStore::open(const std::string& path, DevLog& log) {
    std::unique_ptr<SettingsStore> store;
    try {
        store.reset(new SettingsStore(path, log));
        auto in_memory = [&](const std::string& why) {
            store->close();
            store->values_.clear();
            store->path_ = kMemory;
            log.warning(fmt::format("settings store: {}; keeping settings in memory for this run", why));
        };
        if (path == kMemory) return store;
        if (path.empty()) {
            in_memory("no path given");
            return store;
        }

        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        if (ec) {
            in_memory(fmt::format("cannot create the folder {} ({})", folder.string(), ec.message()));
            return store;
        }

        // Only a regular file is ours to open, replace or move aside. Anything else named by
        // mistake (the null device, a FIFO, a folder) is left exactly as it is and never opened:
        // opening a FIFO blocks, and renaming a device as root would break the system.
        store->path_ = resolve_link(path);
        if (std::string kind = other_kind_of_file(store->path_); !kind.empty()) {
            in_memory(fmt::format("{} is {}, not a settings file; left it untouched", path, kind));
            return store;
        }
        // Only our own store (or an empty file) is opened, adopted or moved aside.
        if (Ownership owner = owner_of(store->path_); owner.owner == Owner::foreign) {
            in_memory(fmt::format("{} is {}, not a Vezu settings store; left it untouched", path, owner.why));
            return store;
        }

        Attempt first = store->open_file();
        if (first.outcome == Outcome::ok) return store;
        store->close();
        store->values_.clear();
        const std::string file = store->path_;
        if (first.outcome == Outcome::unavailable || !path_exists(file) ||
            !other_kind_of_file(file).empty()) {
            in_memory(fmt::format("cannot open {} ({})", path, first.reason));
            return store;
        }

        MoveAside aside = move_aside(file);
        if (!aside.moved) {
            in_memory(fmt::format("{} is unusable ({}) and could not be moved aside ({})", path, first.reason,
                                  aside.error));
            return store;
        }
        if (!aside.complete) {
            in_memory(fmt::format("{} is unusable ({}); moved it to {} but not its journal ({})", path,
                                  first.reason, aside.aside, aside.error));
            return store;
        }
        log.warning(
            fmt::format("settings store: {} is unusable ({}); moved it to {} and started a fresh store at {}",
                        path, first.reason, aside.aside, path));

        Attempt fresh = store->open_file();
        if (fresh.outcome != Outcome::ok)
            in_memory(fmt::format("cannot start a fresh store at {} ({})", path, fresh.reason));
        return store;
    } catch (...) {
        // Only allocation can throw here; the run goes on without saved settings.
        try {
            if (!store) store.reset(new SettingsStore(kMemory, log));
            store->close();
            store->values_.clear();
            store->path_ = kMemory;
            log.warning("settings store: out of memory while opening " + path +
                        "; keeping settings in memory");
        } catch (...) {
        }
        return store;
    }
}

SettingsStore::~SettingsStore() {
    close();
}

void SettingsStore::close() {
    sqlite3_finalize(put_);
    put_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Opens path_, checks that it is a sound store of ours (making it one when it is empty), and loads
// every entry.
SettingsStore::Attempt SettingsStore::open_file() {
    close();
    values_.clear();
    std::string file_name = sqlite_file_name(path_);
    int rc = sqlite3_open_v2(file_name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return failed(db_, rc, "open");
    sqlite3_extended_result_codes(db_, 1);
    // Another copy of the game holding the file a moment is not damage.
    sqlite3_busy_timeout(db_, 2000);
    // The file is outside input: no schema tricks, no functions run from its schema.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

    // Checked before we write anything, so a damaged file is moved aside as it was found (SQLite's
    // own recovery from a journal left by a crash runs first, as it must).
    std::string check;
    rc = single_text(db_, "PRAGMA integrity_check", check);
    if (rc != SQLITE_OK) return failed(db_, rc, "integrity check");
    if (check != "ok") return {Outcome::damaged, "integrity check: " + check};

    long long application_id = 0, version = 0, objects = 0;
    if ((rc = single_int(db_, "PRAGMA application_id", application_id)) != SQLITE_OK ||
        (rc = single_int(db_, "PRAGMA user_version", version)) != SQLITE_OK ||
        (rc = single_int(db_, "SELECT count(*) FROM sqlite_master", objects)) != SQLITE_OK)
        return failed(db_, rc, "read header");
    bool empty = application_id == 0 && version == 0 && objects == 0;
    // A store from before stores were marked: its table is ours (owner_of looked), so it is marked
    // now and kept.
    if (application_id == 0 && objects > 0 && version <= kSchemaVersion) {
        const std::string mark = fmt::format("PRAGMA application_id = {}; PRAGMA user_version = {};",
                                             kApplicationId, kSchemaVersion);
        rc = sqlite3_exec(db_, mark.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(db_, rc, "mark");
        application_id = kApplicationId;
        version = kSchemaVersion;
    }
    if (!empty && (application_id != kApplicationId || version != kSchemaVersion))
        return {Outcome::damaged, fmt::format("not a Vezu settings store (application id {:#x}, version {})",
                                              application_id, version)};

    // A rollback journal: at rest the store is one file, which is what moving a damaged store
    // aside and copying a player's settings need; writes are too rare for WAL's speed to matter.
    std::string mode;
    rc = single_text(db_, "PRAGMA journal_mode=DELETE", mode);
    if (rc != SQLITE_OK) return failed(db_, rc, "journal mode");
    if (mode != "delete") return {Outcome::unavailable, "journal mode stays " + mode};
    // FULL: each commit is synced to the disk before it returns, so a write survives a kill or a
    // power cut right after the call.
    rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failed(db_, rc, "synchronous");

    // IF NOT EXISTS: another copy of the game may have made the table since we looked.
    if (empty) {
        std::string create = fmt::format(
            "BEGIN IMMEDIATE;"
            "CREATE TABLE IF NOT EXISTS settings ("
            " key TEXT PRIMARY KEY NOT NULL,"
            " kind TEXT NOT NULL CHECK (kind IN ('int', 'float')),"
            " value NOT NULL"
            ") WITHOUT ROWID;"
            "PRAGMA application_id = {};"
            "PRAGMA user_version = {};"
            "COMMIT;",
            kApplicationId, kSchemaVersion);
        rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Attempt result = failed(db_, rc, "create");
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return result;
        }
    }

    rc = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)", -1,
                            &put_, nullptr);
    if (rc != SQLITE_OK) return failed(db_, rc, "prepare write");
    return load();
}

SettingsStore::Attempt SettingsStore::load() {
    Statement s(db_, "SELECT key, kind, value FROM settings");
    if (s.prepare_rc() != SQLITE_OK) return failed(db_, s.prepare_rc(), "prepare read");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = s.get();
        auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        std::string key(key_text != nullptr ? key_text : "",
                        static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
        auto* kind_text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        std::string kind(kind_text != nullptr ? kind_text : "");
        int type = sqlite3_column_type(row, 2);

        // A row we cannot read is skipped and left in the file; writing its key replaces it.
        auto skip = [&](std::string_view why) {
            log_->warning(fmt::format("settings store: {}: key \"{}\": {}; ignored", path_, key, why));
        };
        Value value;
        if (kind == "int") {
            sqlite3_int64 v = sqlite3_column_int64(row, 2);
            if (type != SQLITE_INTEGER) {
                skip("an int that is not an integer");
                continue;
            }
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                skip(fmt::format("int {} out of range", v));
                continue;
            }
            value.int_value = static_cast<int>(v);
        } else if (kind == "float") {
            double v = sqlite3_column_double(row, 2);
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
                skip("a float that is not a number");
                continue;
            }
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
                skip(fmt::format("float {} out of range", v));
                continue;
            }
            value.is_float = true;
            value.float_value = static_cast<float>(v);
        } else {
            skip(fmt::format("unknown kind \"{}\"", kind));
            continue;
        }
        values_[std::move(key)] = value;
    }
    if (rc != SQLITE_DONE) return failed(db_, rc, "read");
    return {};
}

bool SettingsStore::has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

int SettingsStore::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && !it->second.is_float ? it->second.int_value : fallback;
}

float SettingsStore::get_float(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.is_float ? it->second.float_value : fallback;
}

void SettingsStore::set_int(std::string_view key, int value) {
    Value v;
    v.int_value = value;
    write(key, v);
}

void SettingsStore::set_float(std::string_view key, float value) {
    if (std::isnan(value)) {
        log_->line(fmt::format("settings store: key \"{}\": not a number, not stored", key));
        return;
    }
    Value v;
    v.is_float = true;
    v.float_value = value;
    write(key, v);
}

std::vector<SettingsStore::Entry> SettingsStore::entries() const {
    std::vector<Entry> list;
    list.reserve(values_.size());
    for (const auto& [key, v] : values_)
        list.push_back({key, v.is_float, v.int_value, v.float_value});
    return list;
}

void SettingsStore::write(std::string_view key, const Value& value) {
    // Later reads in this run see the value even when the file cannot take it.
    auto it = values_.find(key);
    if (it == values_.end())
        it = values_.emplace(std::string(key), value).first;
    else
        it->second = value;

    const char* kind = value.is_float ? "float" : "int";
    double number = value.is_float ? static_cast<double>(value.float_value) : value.int_value;
    if (db_ != nullptr) {
        // An empty view may carry no pointer, which SQLite would bind as NULL.
        const char* key_data = key.data() != nullptr ? key.data() : "";
        int rc = sqlite3_bind_text64(put_, 1, key_data, key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(put_, 2, kind, -1, SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = value.is_float ? sqlite3_bind_double(put_, 3, number)
                                : sqlite3_bind_int(put_, 3, value.int_value);
        // Autocommit: the step is the whole transaction, committed and synced when it returns.
        if (rc == SQLITE_OK) rc = sqlite3_step(put_);
        std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
        sqlite3_reset(put_);
        sqlite3_clear_bindings(put_);
        if (rc != SQLITE_DONE) {
            log_->warning(
                fmt::format("settings store: could not write key \"{}\" to {}: {}", key, path_, error));
            return;
        }
    }
#ifdef __EMSCRIPTEN__
    // In the browser the file lives in memory: the page copies it to IndexedDB after each write.
    if (db_ != nullptr)
        EM_ASM({
            if (Module["vezuPersist"]) Module["vezuPersist"]();
        });
#endif
    if (write_hook_) write_hook_(it->first, kind, number);
}

}  // namespace vezu
