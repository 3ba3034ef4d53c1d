/*
 * Builds JSON Schemas for the content files and writes them into a folder, one file for one
 * schema. The schemas come from two sources: those for scenes and templates are derived from the
 * component registry, field by field, while the others are fixed texts parsed at run time.
 * content_schemas gathers both into one table, and write_content_schemas walks that table and
 * stops at the first failure. The folder is opened once and its files are opened relative to that
 * descriptor, so the writes stay in the same folder even if its path changes meanwhile.
 */
#include "app/SchemaExport.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/content/Schema.hpp"

namespace vezu::app {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The schemas below depend on this draft: it has if/then/else, keeps shared parts under
// "definitions", and reads a list under "items" as one schema per position. Moving to a later
// draft means changing the schemas as well as this line.
const char* kDraft = "http://json-schema.org/draft-07/schema#";

// Exactly three numbers: [0, 1.5, 0] passes, while [0, 1.5] and [0, 1.5, 0, 1] are refused by the
// two item counts.
json vec3() {
    return {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", 3}, {"maxItems", 3}};
}

// The null stands for "no reference". A schema sees one value at a time, so it cannot tell whether
// the text names something that exists; the description carries that rule to whoever edits the
// file.
json nullable_text(const std::string& description) {
    return {{"type", json::array({"string", "null"})}, {"description", description}};
}

// One value of a field, as its description in the registry says the loader reads it.
json field_value(const FieldInfo& f) {
    // The switch describes a single value; whether the field holds a list of them is settled once,
    // after the switch, so no case needs to deal with it.
    json v;
    switch (f.kind) {
        case FieldKind::integer:
            // An integer gets both limits even when the registry gives none, falling back to the
            // 32-bit range, so 3000000000 is refused for a field without limits of its own.
            v = {{"type", "integer"},
                 {"minimum", f.min.value_or(INT32_MIN)},
                 {"maximum", f.max.value_or(INT32_MAX)}};
            break;
        case FieldKind::number:
            v = {{"type", "number"}};
            // Unlike an integer, a number has no fallback: a limit missing from the registry is
            // left out of the schema, and that side stays open.
            if (f.min) v["minimum"] = *f.min;
            if (f.max) v["maximum"] = *f.max;
            break;
        case FieldKind::flag:
            v = {{"type", "boolean"}};
            break;
        case FieldKind::text:
            v = {{"type", "string"}};
            if (f.names_cue) v["description"] = "an audio cue of audio/cues.json, or empty for none";
            // Two forms pass here: an object with a single non-empty "key", or a bare string. So
            // {"key": "menu.play"} and "Play" are accepted, while {"key": ""} fails on the length
            // and {"key": "menu.play", "x": 1} on the extra key.
            if (f.takes_key)
                v = {
                    {"anyOf", json::array({{{"type", "object"},
                                            {"required", {"key"}},
                                            {"properties", {{"key", {{"type", "string"}, {"minLength", 1}}}}},
                                            {"additionalProperties", false}},
                                           {{"type", "string"}}})},
                    {"description",
                     "{\"key\": KEY}, a text of strings/en.json (the player's texts); a text as it is only "
                     "in tests and sketches"}};
            break;
        case FieldKind::enumeration: {
            json names = json::array();
            std::string listed;
            // Builds two things from the same entries: the names for the schema's "enum", and a
            // readable list of names with their numbers. Entries Red 0 and Blue 1 give the list
            // "Red 0, Blue 1"; the separator is left out while the list is still empty.
            for (const auto& e : f.enum_info->entries) {
                names.push_back(std::string(e.name));
                listed += (listed.empty() ? "" : ", ") + std::string(e.name) + " " + std::to_string(e.value);
            }
            // A name must be one of the entries, but the integer branch takes whole numbers
            // without comparing them with the entries' values. The description is what shows an
            // editor's user which numbers have a meaning.
            v = {{"anyOf", json::array({{{"enum", names}}, {{"type", "integer"}}})},
                 {"description", "a " + f.enum_info->type_name + " by name or number: " + listed}};
            break;
        }
        case FieldKind::vec3:
            v = vec3();
            break;
        case FieldKind::place:
            // Neither part is required, so a place may give a position alone, a rotation alone, or
            // be an empty object.
            v = {{"type", "object"},
                 {"properties", {{"position", vec3()}, {"rotation", vec3()}}},
                 {"additionalProperties", false}};
            break;
        case FieldKind::object_ref:
            v = nullable_text("a path to an object of this file, or null");
            break;
        case FieldKind::component_ref:
            // The needed component type appears in the description alone, because a schema cannot
            // follow the path to look at the object's components.
            v = nullable_text("a path to an object of this file that has a " + f.ref_type + ", or null");
            break;
        case FieldKind::template_ref:
            v = nullable_text("the name of a template, or null");
            break;
    }
    // Must come after the switch, since the cases assign v whole and would drop a description set
    // earlier. A number with one limit gets no text, but its "minimum" or "maximum" still applies.
    if (f.min && f.max && (f.kind == FieldKind::integer || f.kind == FieldKind::number))
        v["description"] = "from " + json(*f.min).dump() + " to " + json(*f.max).dump();
    if (!f.is_list) return v;
    // The limits and the description stay on the items, so they hold for the elements of the list.
    // The list itself has no size limit, and an empty one passes.
    return {{"type", "array"}, {"items", v}};
}

// Describes one component type as a closed object. Fields are not marked as required, so a
// component may leave out those it does not set; the need for "type" is stated once, in the shared
// "component" definition.
json component_schema(const ComponentType& type) {
    // "type" and "enabled" are not in the type's field list but have to be named here:
    // "additionalProperties": false looks only at the properties of its own schema, so without
    // them a component that has its type written down would be refused.
    json properties = {{"type", {{"const", type.name}}}, {"enabled", {{"type", "boolean"}}}};
    for (const FieldInfo& f : type.fields)
        properties[f.name] = field_value(f);
    return {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
}

// The definitions an object tree needs: objects, template instances, and every component type.
json object_definitions(const ComponentRegistry& registry) {
    // The definitions point at each other as "#/definitions/...", which is resolved from the root
    // of the document. The result therefore has to sit under "definitions" at the top level of a
    // schema, where scene_schema and template_schema put it.
    json defs;
    json names = json::array();
    json by_type = json::array();
    for (const std::string& name : registry.names()) {
        const ComponentType* type = registry.find(name);
        // Skipping before the first push keeps names, defs and by_type in step: a type name
        // offered by the "enum" has a definition, and the "$ref" made for it resolves.
        if (type == nullptr) continue;
        names.push_back(name);
        defs["component_" + name] = component_schema(*type);
        // One rule per type: if "type" has this name, then the component must fit that type's
        // definition. For a component with "type": "Door" the Door rule applies its definition,
        // and the rules for other names pass because their "if" fails and they have no "else". An
        // "if" over an absent property holds, which is why "type" must also be required below.
        by_type.push_back({{"if", {{"properties", {{"type", {{"const", name}}}}}}},
                           {"then", {{"$ref", "#/definitions/component_" + name}}}});
    }
    // The "enum" is what turns away an unknown type: a name that matches no "if" would pass the
    // whole "allOf" without a complaint.
    defs["component"] = {{"type", "object"},
                         {"required", {"type"}},
                         {"properties", {{"type", {{"enum", names}}}}},
                         {"allOf", by_type}};
    // The pattern keeps slashes out of names, as paths are written with them. It would accept an
    // empty name by itself, so the minimum length is needed too.
    const json name = {{"type", "string"}, {"minLength", 1}, {"pattern", "^[^/]*$"}};
    const json tag = {{"type", "string"}, {"minLength", 1}};
    // An object written out in full. Its children refer to "object" and not back to
    // "plain_object", so a template instance may stand at any depth of the tree.
    defs["plain_object"] = {
        {"type", "object"},
        {"required", {"name"}},
        {"properties",
         {{"name", name},
          {"tag", tag},
          {"layer",
           {{"type", json::array({"string", "integer"})}, {"description", "a layer of physics/layers.json"}}},
          {"active", {{"type", "boolean"}}},
          {"position", vec3()},
          {"rotation", vec3()},
          {"scale", vec3()},
          {"components", {{"type", "array"}, {"items", {{"$ref", "#/definitions/component"}}}}},
          {"children", {{"type", "array"}, {"items", {{"$ref", "#/definitions/object"}}}}}}},
        {"additionalProperties", false}};
    // An instance takes fewer keys than a plain object: "layer", "scale" and "components" are not
    // listed and so are refused. In the pattern for override keys the path ends at the first
    // colon, and type and field are split by one dot: "Door/Hinge:Light.range" passes and so does
    // ":Light.range" for the root, but "Light.range" fails for want of a colon. The values of
    // overrides are not checked here.
    defs["template_instance"] = {
        {"type", "object"},
        {"required", {"template"}},
        {"properties",
         {{"template", {{"type", "string"}, {"description", "the name of a template"}}},
          {"name", name},
          {"tag", tag},
          {"active", {{"type", "boolean"}}},
          {"position", vec3()},
          {"rotation", vec3()},
          {"overrides",
           {{"type", "object"},
            {"description",
             "fields changed from the template's, keyed PATH:TYPE.FIELD (an empty PATH is the root)"},
            {"propertyNames", {{"pattern", "^[^:]*:[^.:]+\\.[^.:]+$"}}}}},
          {"children",
           {{"type", "array"},
            {"description", "objects added after the template's own children"},
            {"items", {{"$ref", "#/definitions/object"}}}}}}},
        {"additionalProperties", false}};
    // The presence of "template" picks the branch, so an editor reports mistakes against one form
    // instead of both. An object with both "template" and "components" is judged as an instance
    // and refused for "components". A value that is not an object falls to "else" and fails there
    // on its type.
    defs["object"] = {{"if", {{"type", "object"}, {"required", {"template"}}}},
                      {"then", {{"$ref", "#/definitions/template_instance"}}},
                      {"else", {{"$ref", "#/definitions/plain_object"}}}};
    return defs;
}

// A scene needs its number and name, while "objects" may be left out. The definitions are
// embedded, so the written file can be used without another schema beside it.
json scene_schema(const ComponentRegistry& registry) {
    return {{"$schema", kDraft},
            {"title", "A scene (scenes/*.json)"},
            {"type", "object"},
            {"required", {"number", "name"}},
            {"properties",
             {{"number", {{"type", "integer"}, {"minimum", 0}, {"maximum", INT32_MAX}}},
              {"name", {{"type", "string"}, {"minLength", 1}}},
              {"objects", {{"type", "array"}, {"items", {{"$ref", "#/definitions/object"}}}}}}},
            {"additionalProperties", false},
            {"definitions", object_definitions(registry)}};
}

// A template has one root instead of a list of objects. The root refers to "object", so it may
// itself be an instance of another template.
json template_schema(const ComponentRegistry& registry) {
    return {
        {"$schema", kDraft},
        {"title", "A template (templates/*.json)"},
        {"type", "object"},
        {"required", {"name", "root"}},
        {"properties",
         {{"name", {{"type", "string"}, {"minLength", 1}}}, {"root", {{"$ref", "#/definitions/object"}}}}},
        {"additionalProperties", false},
        {"definitions", object_definitions(registry)}};
}

// The files that are not object trees: their loaders read fixed keys, written out here.
const char* kCues = R"schema({
  "title": "The audio cue table (audio/cues.json)",
  "type": "object", "required": ["cues"], "additionalProperties": false,
  "properties": {"cues": {"type": "object", "additionalProperties": {"$ref": "#/definitions/cue"}}},
  "definitions": {
    "patch": {"type": "object", "required": ["wave"], "additionalProperties": false, "properties": {
      "wave": {"enum": ["square", "saw", "triangle", "sine", "noise"]},
      "frequency": {"type": "number", "minimum": 20, "maximum": 20000},
      "slide": {"type": "number", "minimum": -24, "maximum": 24},
      "attack": {"type": "number", "minimum": 0, "maximum": 60},
      "sustain": {"type": "number", "minimum": 0, "maximum": 600},
      "decay": {"type": "number", "minimum": 0, "maximum": 60},
      "vibrato": {"type": "object", "additionalProperties": false, "properties": {
        "rate": {"type": "number", "minimum": 0, "maximum": 50},
        "depth": {"type": "number", "minimum": 0, "maximum": 12}}},
      "lowpass": {"type": "number", "minimum": 20, "maximum": 20000}}},
    "pattern": {"type": "object", "required": ["tempo", "bars", "voices"], "additionalProperties": false,
      "properties": {
        "tempo": {"type": "number", "minimum": 20, "maximum": 300},
        "beats": {"type": "integer", "minimum": 1, "maximum": 16},
        "steps": {"type": "integer", "minimum": 1, "maximum": 8},
        "bars": {"type": "integer", "minimum": 1, "maximum": 256},
        "voices": {"type": "array", "minItems": 1, "maxItems": 8, "items": {
          "type": "object", "required": ["patch", "notes"], "additionalProperties": false, "properties": {
            "patch": {"$ref": "#/definitions/patch"},
            "notes": {"type": "string", "description": "steps: a4, c#3, x, -, ., with *N repeats; | marks a bar"},
            "volume": {"type": "number", "minimum": 0, "maximum": 1}}}}}},
    "cue": {"type": "object", "additionalProperties": false, "properties": {
      "length": {"type": "number", "minimum": 0},
      "loop": {"type": "boolean"},
      "volume": {"type": "number", "minimum": 0, "maximum": 1},
      "duck": {"type": "number", "minimum": 0, "maximum": 1},
      "patch": {"$ref": "#/definitions/patch"},
      "pattern": {"$ref": "#/definitions/pattern"},
      "file": {"type": "string", "description": "a WAV or Ogg Vorbis file below the content folder"}},
      "not": {"anyOf": [{"required": ["patch", "pattern"]}, {"required": ["patch", "file"]},
                        {"required": ["pattern", "file"]}]}}}
})schema";

// The "not" forbids giving "touch" and "apart" together: a file may have one of them or neither. A
// pair is a list of exactly two layers, and nothing stops both from being the same layer.
const char* kLayers = R"schema({
  "title": "The physics layer table (physics/layers.json)",
  "type": "object", "required": ["layers"], "additionalProperties": false,
  "not": {"required": ["touch", "apart"]},
  "properties": {
    "layers": {"type": "array", "maxItems": 32, "items": {"type": "string"}},
    "touch": {"$ref": "#/definitions/pairs"},
    "apart": {"$ref": "#/definitions/pairs"},
    "crowd": {"type": "array", "items": {"$ref": "#/definitions/layer"}}},
  "definitions": {
    "layer": {"type": ["string", "integer"], "description": "a layer by name or number"},
    "pairs": {"type": "array", "items": {"type": "array", "minItems": 2, "maxItems": 2,
                                         "items": {"$ref": "#/definitions/layer"}}}}
})schema";

// An action needs "press" or "otherwise" and may have both; an empty action is refused. An empty
// schema, as for "arg", accepts any value. In a raw string the doubled backslash is JSON's own
// escape, so after parsing the pattern asks for a literal dot: "Door.open" passes, "open" and
// "A.b.c" do not. The dead zone may be 0 but has to stay below 1.
const char* kInput = R"schema({
  "title": "Window input (input.json)",
  "type": "object", "additionalProperties": false,
  "properties": {
    "actions": {"type": "object", "additionalProperties": {
      "type": "object", "additionalProperties": false,
      "anyOf": [{"required": ["press"]}, {"required": ["otherwise"]}],
      "properties": {
        "press": {"type": "array", "items": {"type": "string", "description": "a button's path in the live scene"}},
        "otherwise": {"type": "object", "required": ["call"], "additionalProperties": false, "properties": {
          "call": {"type": "string", "pattern": "^[^.]+\\.[^.]+$", "description": "Class.operation"},
          "arg": {},
          "scenes": {"type": "array", "items": {"type": "integer", "minimum": 0}}}}}}},
    "keys": {"type": "object", "additionalProperties": {"type": "string", "description": "an action"}},
    "controller": {"type": "object", "additionalProperties": {"type": "string", "description": "an action"}},
    "stick_dead_zone": {"type": "number", "minimum": 0, "exclusiveMaximum": 1}}
})schema";

// "version" is a constant, so a file with another number, or with "1" as text, is refused. A
// control has to name the panel it shows with, while its placement is optional; its vectors take
// two or three numbers.
const char* kShell = R"schema({
  "title": "The player's pages (shell.json)",
  "type": "object", "required": ["version"], "additionalProperties": false,
  "properties": {
    "version": {"const": 1},
    "pause_scenes": {"type": "array", "items": {"type": "integer"}, "description": "where the back action pauses"},
    "back_action": {"type": "string", "description": "an action of input.json"},
    "pause_button": {"$ref": "#/definitions/control"},
    "options_button": {"$ref": "#/definitions/control"},
    "rumble": {"type": "object", "additionalProperties": {
      "type": "object", "required": ["strength", "ms"], "additionalProperties": false, "properties": {
        "strength": {"type": "number", "minimum": 0, "maximum": 1},
        "ms": {"type": "integer", "minimum": 1, "maximum": 1000}}}}},
  "definitions": {
    "vec": {"type": "array", "minItems": 2, "maxItems": 3, "items": {"type": "number"}},
    "control": {"type": "object", "required": ["shown_with"], "additionalProperties": false, "properties": {
      "shown_with": {"type": "string", "minLength": 1, "description": "the panel it shows with"},
      "anchor_min": {"$ref": "#/definitions/vec"}, "anchor_max": {"$ref": "#/definitions/vec"},
      "pivot": {"$ref": "#/definitions/vec"}, "position": {"$ref": "#/definitions/vec"},
      "size": {"$ref": "#/definitions/vec"}}}}
})schema";

// A key is a pair of time and value, checked by position: [0.5, true] passes and [-1, 0] fails on
// the time. A track needs at least one key and may name "property" or "component", but not both.
// The order of the keys in time is beyond what the schema can check.
const char* kClips = R"schema({
  "title": "Clips (clips/*.json)",
  "type": "object", "required": ["clips"], "additionalProperties": false,
  "properties": {"clips": {"type": "array", "items": {
    "type": "object", "required": ["name", "length", "tracks"], "additionalProperties": false,
    "properties": {
      "name": {"type": "string", "minLength": 1},
      "length": {"type": "number", "minimum": 0},
      "loop": {"type": "boolean"},
      "tracks": {"type": "array", "items": {
        "type": "object", "required": ["keys"], "additionalProperties": false,
        "not": {"required": ["property", "component"]},
        "properties": {
          "path": {"type": "string"},
          "component": {"type": "string"},
          "field": {"type": "string"},
          "property": {"enum": ["position", "rotation", "active"]},
          "keys": {"type": "array", "minItems": 1, "items": {
            "type": "array", "minItems": 2, "maxItems": 2,
            "items": [{"type": "number", "minimum": 0}, {"type": ["number", "boolean", "array"]}]}}}}}}}}}
})schema";

// A state may not be called "any", because a transition's "from" uses that word for a source that
// is not one state. A transition needs "conditions" or "exit_time"; this tests presence, so
// "exit_time": false alone satisfies it. Whether "from", "to" and "default" name states of the
// file cannot be expressed here.
const char* kController = R"schema({
  "title": "An animation controller (controllers/*.json)",
  "type": "object", "required": ["states"], "additionalProperties": false,
  "properties": {
    "name": {"type": "string", "description": "when given, the file's name without .json"},
    "parameters": {"type": "array", "items": {
      "type": "object", "required": ["name", "kind"], "additionalProperties": false, "properties": {
        "name": {"type": "string", "minLength": 1},
        "kind": {"enum": ["trigger", "bool", "float"]},
        "default": {"type": ["number", "boolean"]}}}},
    "states": {"type": "array", "minItems": 1, "items": {
      "type": "object", "required": ["name", "length"], "additionalProperties": false, "properties": {
        "name": {"type": "string", "minLength": 1, "not": {"const": "any"}},
        "length": {"type": "number", "exclusiveMinimum": 0},
        "loop": {"type": "boolean"},
        "final": {"type": "boolean", "description": "no transition leaves it"},
        "clip": {"type": "string", "description": "a clip of the clip files"},
        "motion": {"type": "array", "items": {"type": "number"}, "minItems": 3, "maxItems": 3},
        "events": {"type": "array", "items": {
          "type": "object", "required": ["at", "op"], "additionalProperties": false, "properties": {
            "at": {"type": "number", "minimum": 0, "maximum": 1},
            "op": {"type": "string"},
            "arg": {"type": ["number", "string", "boolean"]}}}}}}},
    "default": {"type": "string", "description": "a state"},
    "transitions": {"type": "array", "items": {
      "type": "object", "required": ["from", "to"], "additionalProperties": false,
      "anyOf": [{"required": ["conditions"]}, {"required": ["exit_time"]}],
      "properties": {
        "from": {"type": "string", "description": "a state or any"},
        "to": {"type": "string"},
        "exit_time": {"type": "boolean"},
        "conditions": {"type": "array", "items": {
          "type": "object", "required": ["param"], "additionalProperties": false, "properties": {
            "param": {"type": "string"},
            "is": {"type": "boolean"},
            "above": {"type": "number"},
            "below": {"type": "number"}}}}}}}}
})schema";

// An activation's "start" has a lower limit but "end" is only a number: this draft cannot compare
// two values of one object, so their order is not checked. Nor is any time compared with "length".
const char* kTimeline = R"schema({
  "title": "A cutscene timeline (timelines/*.json)",
  "type": "object", "required": ["length"], "additionalProperties": false,
  "properties": {
    "name": {"type": "string", "description": "when given, the file's name without .json"},
    "length": {"type": "number", "exclusiveMinimum": 0},
    "activations": {"type": "array", "items": {
      "type": "object", "required": ["path", "start", "end"], "additionalProperties": false, "properties": {
        "path": {"type": "string"}, "start": {"type": "number", "minimum": 0}, "end": {"type": "number"}}}},
    "clips": {"type": "array", "items": {
      "type": "object", "required": ["path", "clip", "at"], "additionalProperties": false, "properties": {
        "path": {"type": "string"}, "clip": {"type": "string"}, "at": {"type": "number", "minimum": 0}}}},
    "signals": {"type": "array", "items": {
      "type": "object", "required": ["at", "op"], "additionalProperties": false, "properties": {
        "at": {"type": "number", "minimum": 0},
        "op": {"type": "string"},
        "arg": {"type": ["number", "string", "boolean"]},
        "target": {"type": "string"},
        "component": {"type": "string"}}}}}
})schema";

// "oneOf" asks for exactly one action in a step: {"at": 1} has none and is refused, and a step
// with both "call" and "click" matches twice and is refused as well. The helper keys such as
// "count", "down" and "value" are not tied to their action, so the schema lets them stand beside
// any of the five.
const char* kScript = R"schema({
  "title": "A runner script (--script FILE)",
  "type": "object", "required": ["steps"], "additionalProperties": false,
  "properties": {"steps": {"type": "array", "items": {
    "type": "object", "required": ["at"],
    "oneOf": [{"required": ["call"]}, {"required": ["click"]}, {"required": ["axis"]},
              {"required": ["key"]}, {"required": ["set"]}],
    "properties": {
      "at": {"type": "number", "minimum": 0},
      "call": {"type": "string", "description": "[Path:]Class.operation"},
      "args": {"type": "array"},
      "click": {"type": "string", "description": "a button's path"},
      "count": {"type": "integer", "minimum": 1},
      "axis": {"type": "string"},
      "value": {},
      "key": {"type": "string"},
      "down": {"type": "boolean"},
      "set": {"type": "string", "description": "[Path:]Class.field"}},
    "additionalProperties": false}}}
})schema";

// A flat table from key to text; nested objects are refused. Keys are lower-case words or digits
// joined by single separators: "menu.play_2" passes, while "Menu", "menu..play" and ".menu" do
// not.
const char* kStrings = R"schema({
  "title": "A language's texts (strings/<code>.json; en.json is the base every other translates)",
  "type": "object",
  "propertyNames": {"pattern": "^[a-z0-9]+([._-][a-z0-9]+)*$", "maxLength": 128},
  "additionalProperties": {"type": "string"}
})schema";

// The outer object does not close its keys, so a setting not listed here passes unchecked. The two
// forms of "turn_notice" differ in type, so a value can match only one of them and "oneOf" is met
// by either.
const char* kSettings = R"schema({
  "title": "Content settings (settings.json)",
  "type": "object",
  "properties": {
    "font": {"type": "string", "description": "the interface font: a path absolute or from the content root"},
    "website": {"type": "string", "description": "the game's web page (http:// or https://); empty or absent hides its button"},
    "turn_notice": {"description": "covers the screen, and holds its touches, while it is taller than wide: {\"key\": KEY} of strings/en.json, or a text as it is; empty or absent: none",
      "oneOf": [{"type": "string"},
                {"type": "object", "additionalProperties": false, "required": ["key"],
                 "properties": {"key": {"type": "string", "minLength": 1}}}]}}
})schema";

// The parser throws on malformed text, so a slip in one of the constants above surfaces when
// content_schemas is called, not when the program is built. The constants leave "$schema" out, and
// it is added here so that the draft is named in one place.
json hand_schema(const char* text) {
    json s = json::parse(text);
    s["$schema"] = kDraft;
    return s;
}

// Opens `name` inside the open folder `dir` for writing without following a link, and only when
// it is (or becomes) a regular file; -1 with errno otherwise.
int open_inside(int dir, const std::string& name) {
    // O_TRUNC is left out on purpose: the file must not be emptied before it is known to be a
    // regular one. O_NONBLOCK keeps the open from waiting for a reader if the name is a pipe.
    // O_NOFOLLOW looks at the last part of a path only, so `name` has to be a plain file name
    // without a slash.
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    // Asks about the open descriptor and not the name, so the answer concerns the very file that
    // will be written. EINVAL is set after close, which may change errno, and the caller reads it
    // as "not a regular file".
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Old content goes only now, after the check. Without this a shorter schema would leave the
    // tail of the longer one behind it. The error is kept across close so that the caller reports
    // the real cause.
    if (ftruncate(fd, 0) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

}  // namespace

std::vector<ContentSchema> content_schemas(const ComponentRegistry& registry) {
    // The order here is the order of writing, so a failure leaves the files listed earlier already
    // replaced. The names must stay free of slashes for open_inside.
    return {
        {"scene.schema.json", {"scenes/*.json"}, scene_schema(registry)},
        {"template.schema.json", {"templates/*.json"}, template_schema(registry)},
        {"cues.schema.json", {"audio/cues.json"}, hand_schema(kCues)},
        {"layers.schema.json", {"physics/layers.json"}, hand_schema(kLayers)},
        {"input.schema.json", {"input.json"}, hand_schema(kInput)},
        {"shell.schema.json", {"shell.json"}, hand_schema(kShell)},
        {"clips.schema.json", {"clips/*.json"}, hand_schema(kClips)},
        {"controller.schema.json", {"controllers/*.json"}, hand_schema(kController)},
        {"timeline.schema.json", {"timelines/*.json"}, hand_schema(kTimeline)},
        {"script.schema.json", {"scripts/*.json"}, hand_schema(kScript)},
        {"settings.schema.json", {"settings.json"}, hand_schema(kSettings)},
        {"strings.schema.json", {"strings/*.json"}, hand_schema(kStrings)},
    };
}

std::string write_content_schemas(const ComponentRegistry& registry, const std::string& named) {
    // "link/" would resolve the link before any check could see it.
    std::string dir = named;
    // "out//" becomes "out", while "/" alone is kept because the loop stops at one character.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::error_code ec;
    // symlink_status looks at the link itself where status would look through it. With an error
    // code passed it does not throw: a missing path gives not_found, and another failure gives a
    // type that the directory test below turns away.
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (st.type() == fs::file_type::symlink) return dir + ": a link; name the folder itself";
    if (st.type() == fs::file_type::not_found) {
        // Makes one level only, so a missing parent is reported through errno. If something else
        // makes the folder after the look above, that is an error too.
        if (mkdir(dir.c_str(), 0755) != 0) return dir + ": cannot be made (" + std::strerror(errno) + ")";
    } else if (st.type() != fs::file_type::directory) {
        return dir + ": not a folder";
    }
    // The path may have changed since it was looked at, so the open itself insists on a real
    // folder and no link. From here on the descriptor stands for the folder, and `dir` is used
    // only in messages.
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return dir + ": cannot be opened (" + std::strerror(errno) + ")";
    std::string error;
    for (const ContentSchema& s : content_schemas(registry)) {
        const int fd = open_inside(folder, s.file);
        // Leaves the loop and does not return, so that the folder's descriptor is still closed at
        // the end.
        if (fd < 0) {
            error = dir + "/" + s.file + ": not written (" +
                    (errno == ELOOP    ? std::string("a link")
                     : errno == EINVAL ? std::string("not a regular file")
                                       : std::string(std::strerror(errno))) +
                    ")";
            break;
        }
        // The JSON type keeps the keys of an object sorted, so the text does not depend on the
        // order in which the code above added them, and "$schema" comes before the keys that begin
        // with a letter.
        const std::string text = s.schema.dump(2) + "\n";
        std::size_t done = 0;
        // One write may take only part of the text. If the first call takes 4096 of 10000 bytes,
        // `done` becomes 4096 and the next call offers the remaining 5904. A result of zero also
        // ends the loop, which could otherwise spin forever.
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on close, so its result counts as part of
        // the writing. Closing before the test also releases the descriptor on both outcomes.
        const bool closed = close(fd) == 0;
        if (done != text.size() || !closed) {
            error = dir + "/" + s.file + ": could not be written whole";
            break;
        }
    }
    close(folder);
    return error;
}

}  // namespace vezu::app
