// The layer table (content/physics/layers.json): layer names by number, which pairs touch, and
// the crowd layers.

#include "platform/content/Content.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/content/ContentParts.hpp"

namespace vezu {

namespace fs = std::filesystem;
using schema_detail::describe_json;
using schema_detail::fail;

namespace content_parts {

// Adds a list position to a JSON pointer, so base "/touch" with k 2 gives "/touch/2". Digits need
// no escaping, unlike object keys, which go through pointer_key.
std::string index_pointer(const std::string& base, std::size_t k) {
    return base + "/" + std::to_string(k);
}

namespace {

// Skips unused numbers but keeps each name's own index: {"Default", "", "Enemy"} lists "0 Default"
// and "2 Enemy", the numbers an author may really write.
std::string layer_listing(const std::vector<std::string>& names) {
    std::vector<std::string> named;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) named.push_back(std::to_string(i) + " " + names[i]);
    return join_names(named, kMaxLayers);
}

}  // namespace

// A layer by name or number, checked against the table.
int layer_of(const Json& j, const std::vector<std::string>& names, const std::string& file,
             const std::string& ptr) {
    if (j.is_number_integer()) {
        // An unsigned value is compared as unsigned before it is read as a signed one, because a
        // number above the signed range would not survive the conversion. Too large a value
        // becomes -1 here and takes the same error path as a negative one.
        bool in_range = !j.is_number_unsigned() || j.get<unsigned long long>() < names.size();
        long long v = in_range ? j.get<long long>() : -1;
        // Being inside the table is not enough, since an empty name marks an unused number. With
        // {"Default", "", "Enemy"}, 2 is accepted while 1 and 3 are refused. The range tests must
        // stay ahead of the lookup, which would otherwise read past the end.
        if (v < 0 || static_cast<std::size_t>(v) >= names.size() ||
            names[static_cast<std::size_t>(v)].empty())
            throw ContentError(file, ptr,
                               fmt::format("layer {} is not in the layer table (layers: {})", j.dump(),
                                           layer_listing(names)));
        return static_cast<int>(v);
    }
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        // Without the test for an empty name, "" would match the first unused slot and return its
        // number as if it were a layer.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!name.empty() && names[i] == name) return static_cast<int>(i);
        // The full list of layers is shown only when no close name is found.
        std::string near = did_you_mean(name, names);
        throw ContentError(file, ptr,
                           fmt::format("no layer \"{}\" in the layer table{}", name,
                                       near.empty() ? " (layers: " + layer_listing(names) + ")" : near));
    }
    throw ContentError(file, ptr, "expected a layer by name or number, got " + describe_json(j));
}

}  // namespace content_parts

using content_parts::index_pointer;
using content_parts::kMaxLayers;
using content_parts::layer_of;

namespace {

// A name's position in the list is its layer number, so the result keeps the empty entries and has
// the same length as the list. Names that are not empty come out unique, which lets layer_of stop
// at its first match.
std::vector<std::string> read_layer_names(const Json& j, const std::string& file) {
    auto layers = j.find("layers");
    if (layers == j.end()) throw ContentError(file, "", "the layer table needs \"layers\"");
    if (!layers->is_array() || layers->empty())
        throw ContentError(file, "/layers", "expected a list of layer names, got " + describe_json(*layers));
    if (layers->size() > kMaxLayers)
        throw ContentError(file, "/layers", fmt::format("{} layers, at most {}", layers->size(), kMaxLayers));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < layers->size(); ++i) {
        const Json& n = (*layers)[i];
        const std::string ptr = index_pointer("/layers", i);
        if (!n.is_string())
            throw ContentError(file, ptr,
                               "expected a layer name (\"\" for an unused number), got " + describe_json(n));
        std::string name = n.get<std::string>();
        // build_node starts from layer 0 when an object gives none, so that number may not be an
        // unused one.
        if (name.empty() && i == 0)
            throw ContentError(file, ptr, "layer 0 needs a name: it holds every object that names no layer");
        // Only real names must differ; "" may appear as often as there are unused numbers.
        if (!name.empty() && std::find(names.begin(), names.end(), name) != names.end())
            throw ContentError(file, ptr, "the layer name \"" + name + "\" is given twice");
        names.push_back(std::move(name));
    }
    return names;
}

// Which pairs touch, from "touch" (only these) or "apart" (all but these).
std::vector<std::vector<bool>> read_touch(const Json& j, const std::vector<std::string>& names,
                                          const std::string& file) {
    const bool has_touch = j.contains("touch");
    const bool has_apart = j.contains("apart");
    if (has_touch && has_apart)
        throw ContentError(file, "/apart", "give either \"touch\" or \"apart\", not both");
    // Without either list every pair touches, as in a fresh physics world.
    std::vector<std::vector<bool>> touch(names.size(), std::vector<bool>(names.size(), !has_touch));
    // The matrix already holds the answer when neither list is given: true for every pair, a layer
    // with itself included.
    if (!has_touch && !has_apart) return touch;
    const char* key = has_touch ? "touch" : "apart";
    const Json& pairs = j.at(key);
    const std::string base = std::string("/") + key;
    if (!pairs.is_array())
        throw ContentError(
            file, base, "expected a list of layer pairs [[\"A\", \"B\"], ...], got " + describe_json(pairs));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Json& pair = pairs[i];
        const std::string ptr = index_pointer(base, i);
        if (!pair.is_array() || pair.size() != 2)
            throw ContentError(file, ptr,
                               "expected a pair of layers [\"A\", \"B\"], got " + describe_json(pair));
        const int a = layer_of(pair[0], names, file, ptr + "/0");
        const int b = layer_of(pair[1], names, file, ptr + "/1");
        // has_touch is also the value to write: "touch" sets true in a matrix that began false,
        // "apart" sets false in one that began true. Both halves are written so that the order
        // within a pair does not matter. With layers A, B, C, "touch": [["A", "B"]] sets [0][1]
        // and [1][0] and leaves the rest false; a layer touches itself only if a pair such as
        // ["A", "A"] says so.
        touch[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = has_touch;
        touch[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = has_touch;
    }
    return touch;
}

// Needs the finished touch matrix, since each crowd layer is checked against it. The result holds
// names from the table, even where the content gave a number, and is empty when "crowd" is absent.
std::vector<std::string> read_crowd(const Json& j, const std::vector<std::string>& names,
                                    const std::vector<std::vector<bool>>& touch, const std::string& file) {
    std::vector<std::string> crowd;
    auto c = j.find("crowd");
    if (c == j.end()) return crowd;
    if (!c->is_array())
        throw ContentError(file, "/crowd", "expected a list of layer names, got " + describe_json(*c));
    std::vector<int> seen;
    for (std::size_t i = 0; i < c->size(); ++i) {
        const std::string ptr = index_pointer("/crowd", i);
        const int a = layer_of((*c)[i], names, file, ptr);
        // A crowd is never tested against itself: its layers must be apart, or pairs are lost.
        for (int b : seen)
            if (touch[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)])
                throw ContentError(
                    file, ptr,
                    fmt::format("crowd layers must be apart from each other, but \"{}\" "
                                "touches \"{}\"",
                                names[static_cast<std::size_t>(a)], names[static_cast<std::size_t>(b)]));
        // Without "touch" or "apart" the matrix is true throughout, so every crowd entry would
        // fail here; a crowd needs one of those lists to set it apart.
        if (touch[static_cast<std::size_t>(a)][static_cast<std::size_t>(a)])
            throw ContentError(file, ptr,
                               fmt::format("crowd layers must be apart from themselves, but \"{}\" "
                                           "touches itself",
                                           names[static_cast<std::size_t>(a)]));
        seen.push_back(a);
        crowd.push_back(names[static_cast<std::size_t>(a)]);
    }
    return crowd;
}

}  // namespace

// Reads the table in the order its parts depend on each other: names first, then the pairs that
// use them, then the crowd that is checked against the pairs.
void ContentLibrary::load_layers() {
    const std::string rel = "physics/layers.json";
    std::error_code ec;
    // A missing file is not an error: the table becomes one layer, "Default", that touches itself,
    // with no crowd. The error code overload does not throw, so a path that cannot be examined
    // counts as missing too.
    if (!fs::exists(fs::path(root_) / rel, ec)) {
        layer_names_ = {"Default"};
        layer_touch_ = {{true}};
        crowd_layers_.clear();
        return;
    }
    const std::string file = display_path(rel);
    const Json j = parse_content_json(file, read_file_in_content(root_, rel, file));
    if (!j.is_object()) throw ContentError(file, "", "expected {\"layers\": [...]}, got " + describe_json(j));
    expect_keys(file, "", j, {"layers", "touch", "apart", "crowd"}, "the layer table");
    std::vector<std::string> names = read_layer_names(j, file);
    std::vector<std::vector<bool>> touch = read_touch(j, names, file);
    std::vector<std::string> crowd = read_crowd(j, names, touch, file);
    // The members change only after all three parts were read, so an exception above leaves the
    // previous table whole and its parts matching.
    layer_names_ = std::move(names);
    layer_touch_ = std::move(touch);
    crowd_layers_ = std::move(crowd);
}

}  // namespace vezu
