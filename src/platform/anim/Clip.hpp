#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/anim/NamedLibraryFwd.hpp"
#include "platform/content/JsonFwd.hpp"
#include "platform/content/SchemaFwd.hpp"

namespace vezu {

class Component;

// What one track of a clip drives on its target object.
enum class ClipProperty {
    number_field,  // a float field of a component, linear between keys
    flag_field,    // a bool field of a component, held from key to key
    position,      // the local position, linear
    rotation,      // the local rotation as Euler degrees, linear per angle
    active,        // the object's own active flag, held from key to key
};

// One key: its time in seconds from the clip's start and its value. A number or a flag sits in
// x (a flag as 0 or 1), so that every track samples the same way.
struct ClipKey {
    double time = 0.0;
    glm::vec3 value{0.0f};
};

struct ClipTrack {
    // The target relative to the clip player's object: "" for the object itself, "Lid/Hinge" for a
    // descendant.
    std::string path;
    ClipProperty property = ClipProperty::number_field;
    // For field tracks: the component's type name, the field, and the direct access to it.
    std::string component;
    std::string field;
    std::function<float*(Component&)> number_slot;
    std::function<bool*(Component&)> flag_slot;
    // Never empty; times never go back.
    std::vector<ClipKey> keys;

    bool stepped() const { return property == ClipProperty::flag_field || property == ClipProperty::active; }
    // The first key's value before it, the last key's after it; between two keys linear, or the
    // earlier key's value for a stepped track. A key counts as reached within Clock::kEpsilon.
    glm::vec3 sample(double time) const;
    // "PanelGroup.opacity of \"Icon\"", for log lines.
    std::string describe() const;
};

struct Clip {
    std::string name;
    double length = 0.0;
    // A looping clip starts over at its length and plays until stopped or replaced.
    bool loop = false;
    std::vector<ClipTrack> tracks;
    std::string file;  // where it was read, for messages

    // For the ClipLibrary: the file's clips, checked against the library's registry; a name
    // the library already holds is an error.
    static std::vector<Clip> read_file(const std::string& file, const Json& json, const ClipLibrary& library);
};

// Reads a clip file {"clips": [{"name", "length", "loop"?, "tracks": [...]}]} and checks every
// component and field name against `registry`. Throws ContentError naming the file and the JSON
// path of the first problem.
std::vector<Clip> parse_clip_file(const std::string& file, const Json& json,
                                  const ComponentRegistry& registry);

}  // namespace vezu
