#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vezu {

class DevLog;

// Persistent named integers and numbers, one SQLite file per player. Every write is committed
// before the call returns. Reads come from a copy kept in memory, so they never fail; a write that
// cannot reach the file is logged and still takes effect for the rest of the run.
// Main thread only.
class SettingsStore {
public:
    struct Entry {
        std::string key;
        bool is_float;
        int int_value;
        float float_value;
    };
    using WriteHook = std::function<void(const std::string& key, const char* kind, double value)>;

    // path: a file path or ":memory:". Never throws, never crashes on a bad file: a damaged file is
    // moved aside and a fresh store takes its place; when even that fails the store lives in memory.
    static std::unique_ptr<SettingsStore> open(const std::string& path, DevLog& log);
    // $XDG_DATA_HOME/vezu/settings.db, else ~/.local/share/vezu/settings.db. open() creates the
    // folder.
    static std::string default_path();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    ~SettingsStore();

    bool has(std::string_view key) const;
    // A key holds one kind: reading it as the other kind gives the fallback.
    int get_int(std::string_view key, int fallback = 0) const;
    void set_int(std::string_view key, int value);
    float get_float(std::string_view key, float fallback = 0.0f) const;
    // Not-a-number is refused (logged, nothing changes): SQLite cannot keep it.
    void set_float(std::string_view key, float value);

    // Sorted by key.
    std::vector<Entry> entries() const;
    // Called after every successful write with the key, "int" or "float", and the value.
    void set_write_hook(WriteHook hook) { write_hook_ = std::move(hook); }
    // The path actually in use: ":memory:" after a fallback.
    const std::string& path() const { return path_; }

private:
    struct Value {
        bool is_float = false;
        int int_value = 0;
        float float_value = 0.0f;
    };

    SettingsStore(std::string path, DevLog& log) : path_(std::move(path)), log_(&log) {}

    enum class Outcome;
    struct Attempt;
    static Attempt failed(sqlite3* db, int rc, std::string_view what);
    Attempt open_file();
    Attempt load();
    void close();
    void write(std::string_view key, const Value& value);

    std::string path_;
    DevLog* log_;
    sqlite3* db_ = nullptr;  // null: in memory only
    sqlite3_stmt* put_ = nullptr;
    std::map<std::string, Value, std::less<>> values_;
    WriteHook write_hook_;
};

}  // namespace vezu
