#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vezu {
class ComponentRegistry;
}  // namespace vezu

namespace vezu::app {

// One JSON Schema (draft-07) for one kind of content file, and the files it is meant for (globs
// from the content root, as editors map them).
struct ContentSchema {
    std::string file;                // "scene.schema.json"
    std::vector<std::string> globs;  // {"scenes/*.json"}
    nlohmann::json schema;
};

// Every kind of content file. Scenes and templates are written from the registry's descriptions
// of each component (its fields' kinds, ranges, enumerations and references), so that a new field
// reaches the editor without a hand edit.
std::vector<ContentSchema> content_schemas(const ComponentRegistry& registry);

// Writes content_schemas() into the folder `dir` (made when missing, its parent must exist).
// Refuses a folder that is a link, and any file there that is a link or not a regular file; the
// names are fixed, so nothing is written outside `dir`. Empty on success, else why not.
std::string write_content_schemas(const ComponentRegistry& registry, const std::string& dir);

}  // namespace vezu::app
