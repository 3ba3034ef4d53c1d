#include "platform/io/Browser.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/core/DevLog.hpp"
#include "platform/core/Trace.hpp"

extern char** environ;

namespace vezu {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only `text` is lowered, so `prefix` must be given in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Browser::~Browser() {
    reap();
}

std::string Browser::check(std::string_view url) {
    if (url.size() > kMaxLength) return fmt::format("longer than {} bytes", kMaxLength);
    std::size_t rest = 0;
    if (starts_with_nocase(url, "https://"))
        rest = 8;
    else if (starts_with_nocase(url, "http://"))
        rest = 7;
    else
        return "only http:// and https:// addresses are opened";
    for (char ch : url) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return "contains a control character";
        if (c == ' ') return "contains a space";
    }
    if (rest == url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return "has no host";
    return {};
}

bool Browser::open(std::string_view url) {
    reap();
    if (std::string why = check(url); !why.empty()) {
        // Quoted with control characters escaped, so that the log line stays one line.
        std::string shown;
        for (char ch : url.substr(0, 200)) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == 0x7f)
                shown += fmt::format("\\x{:02x}", c);
            else
                shown += ch;
        }
        log_.line(fmt::format("browser: \"{}\" refused: {}", shown, why));
        return false;
    }
    std::string address(url);
    opened_.push_back(address);
    trace_.emit("url", {{"url", address}});
    if (system_opener_) launch(address);
    return true;
}

void Browser::launch(const std::string& url) {
#ifdef __EMSCRIPTEN__
    // In the page: a new tab that cannot reach back into the game's.
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
#else
    // The address is one argument of its own; no shell ever reads it.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        log_.line(fmt::format("browser: could not start xdg-open: {}", std::strerror(rc)));
        return;
    }
    children_.push_back(pid);
#endif
}

void Browser::reap() {
    // xdg-open hands over to the browser and ends; collect it so that it leaves no zombie.
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A result of 0 means still running, so the id stays for a later pass. ECHILD means there
        // is no such child left to wait for.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace vezu
