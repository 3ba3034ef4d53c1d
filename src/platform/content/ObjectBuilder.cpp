// Building objects from content: a node's name, tag, layer, place and components, template
// instances with their overrides, and the load context that resolves paths and runs fix-ups.

#include "platform/content/Content.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/content/ContentParts.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace fs = std::filesystem;
using content_parts::index_pointer;
using content_parts::layer_of;
using schema_detail::describe_json;
using schema_detail::fail;

namespace {

// A field description with default settings, for values that belong to an object rather than to a
// component field. It is built on the first call and shared from then on.
const FieldInfo& plain_field() {
    static const FieldInfo info;
    return info;
}

// resolve_object cuts a path at its first '/', so a root named "Arm/Hand" could not be found: only
// "Arm" would be compared with its name.
std::string object_name(const Json& j, const LoadContext& ctx, const std::string& ptr) {
    if (!j.is_string()) fail(ctx, ptr, "expected an object name, got " + describe_json(j));
    std::string name = j.get<std::string>();
    if (name.empty()) fail(ctx, ptr, "an object name may not be empty");
    if (name.find('/') != std::string::npos)
        fail(ctx, ptr, "an object name may not contain '/', which separates the names of a path");
    return name;
}

// An absent tag and an empty one are different things: callers skip this when the key is absent,
// and build_node then uses "Untagged" while build_instance keeps the template's tag.
std::string tag_of(const Json& j, const LoadContext& ctx, const std::string& ptr) {
    if (!j.is_string()) fail(ctx, ptr, "expected a tag (a text), got " + describe_json(j));
    std::string tag = j.get<std::string>();
    if (tag.empty()) fail(ctx, ptr, "a tag may not be empty (objects without a tag are \"Untagged\")");
    return tag;
}

// Strict on purpose of the type: 0, 1 and "true" are refused, not converted.
bool flag_of(const Json& j, const LoadContext& ctx, const std::string& ptr) {
    if (!j.is_boolean()) fail(ctx, ptr, "expected true or false, got " + describe_json(j));
    return j.get<bool>();
}

// Uses the schema's own vec3 reader, so places are read by the same code as component fields of
// that type.
glm::vec3 vec3_of(const Json& j, LoadContext& ctx, const std::string& ptr) {
    return schema_detail::ValueTraits<glm::vec3>::from_json(j, ctx, ptr, plain_field());
}

// Works in two passes over the keys: the first checks the type, "enabled" and every field name,
// the second sets the values on a component that by then belongs to the object. The calls to fail
// must not return, as the lines after them use what was checked.
void build_component(SceneObject& o, const Json& cj, ContentContext& ctx, const std::string& ptr) {
    if (!cj.is_object()) fail(ctx, ptr, "expected a component {\"type\": ...}, got " + describe_json(cj));
    auto t = cj.find("type");
    if (t == cj.end()) fail(ctx, ptr, "a component needs \"type\"");
    if (!t->is_string()) fail(ctx, ptr + "/type", "expected a component type name, got " + describe_json(*t));
    const std::string type_name = t->get<std::string>();
    const ComponentRegistry* registry = ctx.registry();
    // Without a registry no type can be found, so the component is reported as unknown, with no
    // suggestion.
    const ComponentType* type = registry ? registry->find(type_name) : nullptr;
    if (type == nullptr)
        fail(ctx, ptr + "/type",
             "unknown component type \"" + type_name + "\"" +
                 (registry ? did_you_mean(type_name, registry->names()) : std::string{}));
    bool enabled = true;
    if (auto e = cj.find("enabled"); e != cj.end()) enabled = flag_of(*e, ctx, ptr + "/enabled");
    std::vector<std::string> field_names;
    for (const auto& f : type->fields)
        field_names.push_back(f.name);
    // Checked before the component is created, so a misspelt field name adds nothing to the
    // object. It also guarantees that the lookup in the second pass finds a field. "type" and
    // "enabled" are taken by the format itself and never reach a field of that name.
    for (auto it = cj.begin(); it != cj.end(); ++it) {
        if (it.key() == "type" || it.key() == "enabled" || type->field(it.key()) != nullptr) continue;
        std::string near = did_you_mean(it.key(), field_names);
        fail(ctx, ptr + "/" + pointer_key(it.key()),
             fmt::format("{} has no field \"{}\"{}", type_name, it.key(),
                         !near.empty()         ? near
                         : field_names.empty() ? std::string(" (it has no fields)")
                                               : " (its fields: " + join_names(field_names) + ")"));
    }
    // Both a type without a create function and a create function that returns null end in the
    // error below.
    std::unique_ptr<Component> made = type->create ? type->create() : nullptr;
    if (!made) fail(ctx, ptr + "/type", "the component type \"" + type_name + "\" cannot be created");
    // Set before the component joins the object, so that it is added in the state the content asks
    // for.
    made->set_enabled(enabled);
    // Ownership passes to the object here; from now on the component is used through the
    // reference.
    Component& c = o.add_component(std::move(made));
    // The JSON object keeps its keys sorted, so fields are set in key order and not in the order
    // of the file: "armor" is set before "speed" even when written after it. A setter must not
    // count on another field being set already.
    for (auto it = cj.begin(); it != cj.end(); ++it) {
        if (it.key() == "type" || it.key() == "enabled") continue;
        const std::string field_ptr = ptr + "/" + pointer_key(it.key());
        try {
            type->field(it.key())->set(c, *it, ctx, field_ptr);
        } catch (const ContentError&) {
            // A ContentError already says where the problem is and passes unchanged; other
            // exceptions are given the file and this field's pointer.
            throw;
        } catch (const std::exception& e) {
            fail(ctx, field_ptr, e.what());
        }
    }
    // Only noted here. The cue check and after_load wait for finish(), when the rest of the build
    // is in place.
    ctx.loaded(c, ptr);
}

// Declared ahead because the two builders call each other: a node with "template" goes to
// build_instance, which builds its added children as nodes. top is true only for the object that
// build_object was asked for.
SceneObject& build_node(World& world, const Json& j, SceneObject* parent, ContentContext& ctx,
                        const std::string& ptr, bool top);

// Changes one field of a template instance's component per "PATH:TYPE.FIELD" key (PATH from the
// instance's root, "" the root itself; the first TYPE component there). Values are read as the
// template's own: references resolve from the instance's root, then the changed components get
// their cue and after-load checks again.
void apply_overrides(SceneObject& root, const Json& overrides, const std::string& template_name,
                     const ContentContext& outer, const std::string& ptr) {
    // A context of its own, so that references start at this instance's root and its fix-ups and
    // checks can run on their own, without touching those waiting in the outer context.
    ContentContext ctx(outer.library(), outer.world(), outer.file());
    ctx.set_relative_root(root);
    const ComponentRegistry* registry = ctx.registry();
    std::vector<Component*> changed;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const std::string& key = it.key();
        const std::string at = ptr + "/" + pointer_key(key);
        // The last ':' ends the path and the first '.' after it ends the type, so object names may
        // contain both characters. In "Body:MGR_Enemy.stat_health" the colon is at 4 and the dot
        // at 14, which gives "Body", "MGR_Enemy" and "stat_health".
        const std::size_t colon = key.rfind(':');
        const std::size_t dot = colon == std::string::npos ? std::string::npos : key.find('.', colon + 1);
        // Covers a missing ':' or '.', an empty type as in "Body:.x" and an empty field as in
        // "Body:T.".
        if (dot == std::string::npos || dot == colon + 1 || dot + 1 == key.size())
            fail(ctx, at,
                 "expected a key \"PATH:TYPE.FIELD\" such as \"Body:MGR_Enemy.stat_health\" (an empty PATH "
                 "is the instance's root), got \"" +
                     key + "\"");
        const std::string path = key.substr(0, colon);
        const std::string type_name = key.substr(colon + 1, dot - colon - 1);
        const std::string field_name = key.substr(dot + 1);
        SceneObject* target = path.empty() ? &root : root.find_child(path);
        const std::string where = path.empty() ? "the root of template \"" + template_name + "\""
                                               : "\"" + path + "\" in template \"" + template_name + "\"";
        if (target == nullptr) fail(ctx, at, "no object " + where);
        Component* component = nullptr;
        std::vector<std::string> present;
        // Runs to the end even after a match, because the error message lists every component
        // present; the null test keeps the first match.
        for (const auto& c : target->components()) {
            present.emplace_back(c->type_name());
            if (component == nullptr && c->type_name() == type_name) component = c.get();
        }
        if (component == nullptr)
            fail(ctx, at,
                 fmt::format("{} has no {} component{}", where, type_name,
                             present.empty() ? std::string(" (it has none)")
                                             : " (its components: " + join_names(present) + ")"));
        const ComponentType* type = registry ? registry->find(type_name) : nullptr;
        const FieldInfo* field = type ? type->field(field_name) : nullptr;
        // Also reached when the registry does not know the type, in which case there are no field
        // names to suggest from.
        if (field == nullptr) {
            std::vector<std::string> field_names;
            if (type != nullptr)
                for (const auto& f : type->fields)
                    field_names.push_back(f.name);
            fail(ctx, at,
                 fmt::format("{} has no field \"{}\"{}", type_name, field_name,
                             did_you_mean(field_name, field_names)));
        }
        try {
            // Writes over the value the template gave; fields without a key keep theirs.
            field->set(*component, *it, ctx, at);
        } catch (const ContentError&) {
            throw;
        } catch (const std::exception& e) {
            fail(ctx, at, e.what());
        }
        // Several keys may change the same component. It is noted once, so its checks run once,
        // after the last of its changes. Their errors point at the overrides as a whole.
        if (std::find(changed.begin(), changed.end(), component) == changed.end()) {
            changed.push_back(component);
            ctx.loaded(*component, ptr);
        }
    }
    // The context ends with this function, so what was deferred and noted in it has to run now.
    ctx.finish();
}

// Builds the named template and then changes its root. "layer", "scale" and "components" are not
// accepted here: they come from the template, and component fields are changed through
// "overrides".
SceneObject& build_instance(World& world, const Json& j, SceneObject* parent, ContentContext& ctx,
                            const std::string& ptr) {
    expect_keys(ctx.file(), ptr, j,
                {"template", "name", "position", "rotation", "active", "tag", "overrides", "children"},
                "a template instance");
    const Json& t = j.at("template");
    if (!t.is_string()) fail(ctx, ptr + "/template", "expected a template name, got " + describe_json(t));
    const std::string name = t.get<std::string>();
    const ContentLibrary& library = ctx.library();
    if (!ctx.resolve_template(name))
        fail(ctx, ptr + "/template",
             "no template named \"" + name + "\"" + did_you_mean(name, library.template_names()));
    // A template that reaches itself would be built without end. If A holds B and B holds A,
    // building A starts B, which asks for A while A is still being built, and stops here.
    if (library.is_building(name))
        fail(ctx, ptr + "/template",
             "template \"" + name + "\" contains itself (" + library.build_chain(name) + ")");

    // Empty means not given, which must stay distinct from a default value: without "position" the
    // root keeps the template's place, while [0, 0, 0] moves it to the origin.
    std::optional<std::string> rename, tag;
    std::optional<glm::vec3> position, rotation;
    std::optional<bool> active;
    if (auto it = j.find("name"); it != j.end()) rename = object_name(*it, ctx, ptr + "/name");
    if (auto it = j.find("tag"); it != j.end()) tag = tag_of(*it, ctx, ptr + "/tag");
    if (auto it = j.find("position"); it != j.end()) position = vec3_of(*it, ctx, ptr + "/position");
    if (auto it = j.find("rotation"); it != j.end()) rotation = vec3_of(*it, ctx, ptr + "/rotation");
    if (auto it = j.find("active"); it != j.end()) active = flag_of(*it, ctx, ptr + "/active");
    const Json* overrides = nullptr;
    const Json* children = nullptr;
    if (auto it = j.find("overrides"); it != j.end()) {
        if (!it->is_object())
            fail(ctx, ptr + "/overrides",
                 "expected {\"PATH:TYPE.FIELD\": value, ...}, got " + describe_json(*it));
        overrides = &*it;
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array())
            fail(ctx, ptr + "/children", "expected a list of objects, got " + describe_json(*it));
        children = &*it;
    }

    // The instance's own keys were read above, so a wrong name, tag or position fails before the
    // template is built.
    SceneObject& root = library.build_template(name, world, parent);
    if (rename) root.set_name(*rename);
    if (tag) root.set_tag(*tag);
    if (position) root.place().set_local_position(*position);
    if (rotation) root.place().set_local_euler_angles(*rotation);
    if (active) root.set_active(*active);
    // Added objects come after the template's own children, before the overrides that may name them.
    if (children != nullptr)
        for (std::size_t k = 0; k < children->size(); ++k)
            build_node(world, (*children)[k], &root, ctx, index_pointer(ptr + "/children", k), false);
    // Override paths begin below the root, so a new name for the instance does not change its
    // keys.
    if (overrides != nullptr) apply_overrides(root, *overrides, name, ctx, ptr + "/overrides");
    return root;
}

// Builds one object and then, depth first, what is below it. Components come before children, so
// within one context a parent's components are noted, and later get after_load, ahead of its
// children's.
SceneObject& build_node(World& world, const Json& j, SceneObject* parent, ContentContext& ctx,
                        const std::string& ptr, bool top) {
    if (!j.is_object()) fail(ctx, ptr, "expected an object {\"name\": ...}, got " + describe_json(j));
    // Decided before the keys are checked, since an instance accepts a different set of keys from
    // a plain object.
    if (j.contains("template")) return build_instance(world, j, parent, ctx, ptr);
    expect_keys(ctx.file(), ptr, j,
                {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"},
                "an object");
    auto name_it = j.find("name");
    if (name_it == j.end()) fail(ctx, ptr, "an object needs \"name\"");
    const std::string name = object_name(*name_it, ctx, ptr + "/name");

    // Everything that can be checked alone comes first, so that a bad value leaves no object behind.
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    glm::vec3 position{0.0f}, rotation{0.0f}, scale{1.0f};
    if (auto it = j.find("tag"); it != j.end()) tag = tag_of(*it, ctx, ptr + "/tag");
    // Names and numbers are looked up in the library's current layer table, so that table has to
    // be loaded before objects are built.
    if (auto it = j.find("layer"); it != j.end())
        layer = layer_of(*it, ctx.library().layer_names(), ctx.file(), ptr + "/layer");
    if (auto it = j.find("active"); it != j.end()) active = flag_of(*it, ctx, ptr + "/active");
    if (auto it = j.find("position"); it != j.end()) position = vec3_of(*it, ctx, ptr + "/position");
    if (auto it = j.find("rotation"); it != j.end()) rotation = vec3_of(*it, ctx, ptr + "/rotation");
    if (auto it = j.find("scale"); it != j.end()) scale = vec3_of(*it, ctx, ptr + "/scale");
    const Json* components = nullptr;
    const Json* children = nullptr;
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array())
            fail(ctx, ptr + "/components", "expected a list of components, got " + describe_json(*it));
        components = &*it;
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array())
            fail(ctx, ptr + "/children", "expected a list of objects, got " + describe_json(*it));
        children = &*it;
    }

    // An object whose parent is already destroyed becomes a root instead of being attached to it.
    if (parent != nullptr && parent->is_destroyed()) parent = nullptr;
    // The top of a build is made as a dormant root and then moved: an object created under an
    // awake parent would wake at once, and its components would hear "created" before their fields.
    SceneObject& o = world.create_object(name, top ? nullptr : parent);
    if (top && parent != nullptr) o.set_parent(parent, false);
    o.set_tag(std::move(tag));
    o.set_layer(layer);
    o.set_active(active);
    // Position, rotation and scale are local, so they are set once the object has its final
    // parent.
    o.place().set_local_position(position);
    o.place().set_local_euler_angles(rotation);
    o.place().set_local_scale(scale);
    if (components != nullptr)
        for (std::size_t k = 0; k < components->size(); ++k)
            build_component(o, (*components)[k], ctx, index_pointer(ptr + "/components", k));
    if (children != nullptr)
        for (std::size_t k = 0; k < children->size(); ++k)
            build_node(world, (*children)[k], &o, ctx, index_pointer(ptr + "/children", k), false);
    return o;
}

}  // namespace

// ---- ContentContext -------------------------------------------------------------------------

ContentContext::ContentContext(const ContentLibrary& library, World& world, std::string file)
    : library_(library), world_(world), file_(std::move(file)) {}

// Has two ways to read a path. With a relative root, the path starts below that object and "" is
// the object itself. Without one, the first name must be that of a root in roots_, and "" finds
// nothing.
SceneObject* ContentContext::resolve_object(const std::string& path) const {
    if (relative_root_ != nullptr) {
        if (path.empty()) return relative_root_;
        return relative_root_->find_child(path);
    }
    if (path.empty()) return nullptr;
    const std::size_t slash = path.find('/');
    // Without a '/' the whole path is the head. "Level/Door/Handle" gives the head "Level" and
    // leaves "Door/Handle" for find_child.
    const std::string_view head = std::string_view(path).substr(0, slash);
    for (SceneObject* r : roots_) {
        if (r->is_destroyed() || r->name() != head) continue;
        if (slash == std::string::npos) return r;
        // The search goes on when this root has no such child, because roots may share a name and
        // a later one may hold the path.
        if (SceneObject* found = r->find_child(std::string_view(path).substr(slash + 1))) return found;
    }
    return nullptr;
}

TemplateRef ContentContext::resolve_template(const std::string& name) const {
    return library_.find_template(name);
}

const ComponentRegistry* ContentContext::registry() const {
    return &library_.registry();
}

const Strings* ContentContext::strings() const {
    return &library_.strings();
}

// The fix-up runs in finish(), so whatever it refers to must still exist then.
void ContentContext::defer(std::function<void()> fixup) {
    fixups_.push_back(std::move(fixup));
}

// Keeps the address, not the component, which must therefore outlive the call to finish().
void ContentContext::loaded(Component& component, std::string pointer) {
    loaded_.emplace_back(&component, std::move(pointer));
}

// Every field described as naming a cue names one in the table. Only against a loaded table: a
// world without one (a test's) plays nothing anyway.
void ContentContext::check_cues(const Component& component, const std::string& pointer) const {
    const CueTable& cues = world_.audio().table();
    const ComponentType* type = library_.registry().find(component.type_name());
    if (cues.ids().empty() || type == nullptr) return;
    const auto check = [&](const Json& name, const std::string& where) {
        // An empty name means that no cue is chosen, which is allowed.
        if (!name.is_string() || name.get<std::string>().empty()) return;
        const std::string& cue = name.get_ref<const std::string&>();
        if (cues.find(cue) == nullptr)
            throw ContentError(
                file_, where,
                "no audio cue \"" + cue + "\" in the cue table" + did_you_mean(cue, cues.ids()));
    };
    for (const FieldInfo& f : type->fields) {
        if (!f.names_cue || !f.get) continue;
        // The value is read back from the component and not from the JSON, so a default cue name
        // that the content never mentions is checked as well. That is why a field without a getter
        // is skipped above.
        const Json value = f.get(component);
        if (!value.is_array()) {
            check(value, pointer + "/" + f.name);
            continue;
        }
        // Each entry of a list is checked under its own pointer, such as "/components/0/cues/2"
        // for the third.
        for (std::size_t k = 0; k < value.size(); ++k)
            check(value[k], pointer + "/" + f.name + "/" + std::to_string(k));
    }
}

// Fix-ups run before the checks, so that after_load sees their results. An exception stops the
// rest of the run.
void ContentContext::finish() {
    // By index: a fix-up may defer another.
    for (std::size_t i = 0; i < fixups_.size(); ++i) {
        // Moved out before the call: a fix-up that defers another makes the vector grow, which
        // could move the function while it is running.
        std::function<void()> fixup = std::move(fixups_[i]);
        try {
            fixup();
        } catch (const ContentError&) {
            throw;
        } catch (const std::exception& e) {
            throw ContentError(file_, "", e.what());
        }
    }
    fixups_.clear();
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        // A copy of the entry, since after_load receives this context and the vector's storage may
        // move if more components are noted.
        auto [component, pointer] = loaded_[i];
        // Comes first, so after_load is not called on a component that names an unknown cue.
        check_cues(*component, pointer);
        try {
            component->after_load(*this, pointer);
        } catch (const ContentError&) {
            throw;
        } catch (const std::exception& e) {
            throw ContentError(file_, pointer, e.what());
        }
    }
    loaded_.clear();
}

// Builds the tree but does not finish it: fix-ups, cue checks and after_load stay in ctx until
// finish() is called on it.
SceneObject& build_object(World& world, const Json& json, SceneObject* parent, ContentContext& ctx,
                          const std::string& pointer) {
    return build_node(world, json, parent, ctx, pointer, true);
}

}  // namespace vezu
