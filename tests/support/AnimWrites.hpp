#pragma once

#include <vector>

namespace vezu::test {

// The lines with every merged `anim` line opened up into one line per write, in place and in
// order, each with its line's stamp and object: {"f", "t", "ev", "obj", "id", "param", "op",
// "value"}, as the assertions about single writes read them.
template <class J>
std::vector<J> with_anim_writes(const std::vector<J>& lines) {
    std::vector<J> out;
    for (const J& line : lines) {
        if (!line.is_object() || !line.contains("writes") || line.value("ev", "") != "anim") {
            out.push_back(line);
            continue;
        }
        for (const J& w : line["writes"]) {
            J one = J::object();
            for (const char* key : {"f", "t", "ev", "obj", "id"})
                if (line.contains(key)) one[key] = line[key];
            for (const char* key : {"param", "op", "value"})
                if (w.contains(key)) one[key] = w[key];
            out.push_back(std::move(one));
        }
    }
    return out;
}

}  // namespace vezu::test
