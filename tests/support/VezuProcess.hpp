#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vezu::test {

// One argument for /bin/sh, whatever characters it holds.
inline std::string shell_quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace lines of a file, each a JSON object with "ev"; anything else is passed over.
inline std::vector<nlohmann::json> read_trace(const std::filesystem::path& path) {
    std::vector<nlohmann::json> trace;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("ev")) trace.push_back(std::move(j));
    }
    return trace;
}

// Runs build/vezu with these arguments, no standard input, its two outputs into files; returns
// the exit status (-1 when it did not exit normally).
inline int run_vezu(const std::vector<std::string>& args, const std::filesystem::path& out,
                    const std::filesystem::path& err) {
    std::string cmd = shell_quoted(VEZU_BINARY);
    for (const auto& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string()) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace vezu::test
