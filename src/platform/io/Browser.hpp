#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vezu {

class DevLog;
class Trace;

// Opens web addresses in the device's browser. Only http:// and https:// addresses are accepted
// (the scheme in any case), without spaces or control characters, with a host, and at most
// kMaxLength bytes long; anything else is refused with a log line. Each accepted address is traced
// as `url`. Headless that is all; a windowed run turns on the system opener, which hands the
// address to xdg-open as one argument, never through a shell.
class Browser {
public:
    static constexpr std::size_t kMaxLength = 2048;

    Browser(Trace& trace, DevLog& log) : trace_(trace), log_(log) {}
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // True when the address was accepted.
    bool open(std::string_view url);
    // Empty when the address may be opened, else why not.
    static std::string check(std::string_view url);

    // Accepted addresses, oldest first.
    const std::vector<std::string>& opened() const { return opened_; }

    // Never set by headless runs or tests.
    void set_system_opener(bool on) { system_opener_ = on; }

private:
    void launch(const std::string& url);
    void reap();

    Trace& trace_;
    DevLog& log_;
    bool system_opener_ = false;
    std::vector<std::string> opened_;
    std::vector<pid_t> children_;
};

}  // namespace vezu
