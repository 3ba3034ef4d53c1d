#include "platform/content/Content.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/scene/World.hpp"

namespace vezu {

namespace fs = std::filesystem;
using schema_detail::describe_json;
using schema_detail::fail;

namespace {

constexpr std::size_t kMaxLayers = 32;

const FieldInfo& plain_field() {
    static const FieldInfo info;
    return info;
}

std::string index_pointer(const std::string& base, std::size_t k) {
    return base + "/" + std::to_string(k);
}

// A name that can stand in a path: not empty, no '/'.
std::string object_name(const Json& j, const LoadContext& ctx, const std::string& ptr) {
    if (!j.is_string()) fail(ctx, ptr, "expected an object name, got " + describe_json(j));
    std::string name = j.get<std::string>();
    if (name.empty()) fail(ctx, ptr, "an object name may not be empty");
    if (name.find('/') != std::string::npos)
        fail(ctx, ptr, "an object name may not contain '/', which separates the names of a path");
    return name;
}

std::string tag_of(const Json& j, const LoadContext& ctx, const std::string& ptr) {
    if (!j.is_string()) fail(ctx, ptr, "expected a tag (a text), got " + describe_json(j));
    std::string tag = j.get<std::string>();
    if (tag.empty()) fail(ctx, ptr, "a tag may not be empty (objects without a tag are \"Untagged\")");
    return tag;
}

bool flag_of(const Json& j, const LoadContext& ctx, const std::string& ptr) {
    if (!j.is_boolean()) fail(ctx, ptr, "expected true or false, got " + describe_json(j));
    return j.get<bool>();
}

glm::vec3 vec3_of(const Json& j, LoadContext& ctx, const std::string& ptr) {
    return schema_detail::ValueTraits<glm::vec3>::from_json(j, ctx, ptr, plain_field());
}

// "0 Default, 2 Player": the named layers with their numbers.
std::string layer_listing(const std::vector<std::string>& names) {
    std::vector<std::string> named;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) named.push_back(std::to_string(i) + " " + names[i]);
    return join_names(named, kMaxLayers);
}

// A layer by name or number, checked against the table.
int layer_of(const Json& j, const std::vector<std::string>& names, const std::string& file,
             const std::string& ptr) {
    if (j.is_number_integer()) {
        bool in_range = !j.is_number_unsigned() || j.get<unsigned long long>() < names.size();
        long long v = in_range ? j.get<long long>() : -1;
        if (v < 0 || static_cast<std::size_t>(v) >= names.size() ||
            names[static_cast<std::size_t>(v)].empty())
            throw ContentError(file, ptr,
                               fmt::format("layer {} is not in the layer table (layers: {})", j.dump(),
                                           layer_listing(names)));
        return static_cast<int>(v);
    }
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!name.empty() && names[i] == name) return static_cast<int>(i);
        std::string near = did_you_mean(name, names);
        throw ContentError(file, ptr,
                           fmt::format("no layer \"{}\" in the layer table{}", name,
                                       near.empty() ? " (layers: " + layer_listing(names) + ")" : near));
    }
    throw ContentError(file, ptr, "expected a layer by name or number, got " + describe_json(j));
}

void build_component(SceneObject& o, const Json& cj, ContentContext& ctx, const std::string& ptr) {
    if (!cj.is_object()) fail(ctx, ptr, "expected a component {\"type\": ...}, got " + describe_json(cj));
    auto t = cj.find("type");
    if (t == cj.end()) fail(ctx, ptr, "a component needs \"type\"");
    if (!t->is_string()) fail(ctx, ptr + "/type", "expected a component type name, got " + describe_json(*t));
    const std::string type_name = t->get<std::string>();
    const ComponentRegistry* registry = ctx.registry();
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
    for (auto it = cj.begin(); it != cj.end(); ++it) {
        if (it.key() == "type" || it.key() == "enabled" || type->field(it.key()) != nullptr) continue;
        std::string near = did_you_mean(it.key(), field_names);
        fail(ctx, ptr + "/" + pointer_key(it.key()),
             fmt::format("{} has no field \"{}\"{}", type_name, it.key(),
                         !near.empty()         ? near
                         : field_names.empty() ? std::string(" (it has no fields)")
                                               : " (its fields: " + join_names(field_names) + ")"));
    }
    std::unique_ptr<Component> made = type->create ? type->create() : nullptr;
    if (!made) fail(ctx, ptr + "/type", "the component type \"" + type_name + "\" cannot be created");
    made->set_enabled(enabled);
    Component& c = o.add_component(std::move(made));
    for (auto it = cj.begin(); it != cj.end(); ++it) {
        if (it.key() == "type" || it.key() == "enabled") continue;
        const std::string field_ptr = ptr + "/" + pointer_key(it.key());
        try {
            type->field(it.key())->set(c, *it, ctx, field_ptr);
        } catch (const ContentError&) {
            throw;
        } catch (const std::exception& e) {
            fail(ctx, field_ptr, e.what());
        }
    }
    ctx.loaded(c, ptr);
}

SceneObject& build_instance(World& world, const Json& j, SceneObject* parent, ContentContext& ctx,
                            const std::string& ptr) {
    expect_keys(ctx.file(), ptr, j, {"template", "name", "position", "rotation", "active", "tag"},
                "a template instance");
    const Json& t = j.at("template");
    if (!t.is_string()) fail(ctx, ptr + "/template", "expected a template name, got " + describe_json(t));
    const std::string name = t.get<std::string>();
    const ContentLibrary& library = ctx.library();
    if (!ctx.resolve_template(name))
        fail(ctx, ptr + "/template",
             "no template named \"" + name + "\"" + did_you_mean(name, library.template_names()));
    if (library.is_building(name))
        fail(ctx, ptr + "/template",
             "template \"" + name + "\" contains itself (" + library.build_chain(name) + ")");

    std::optional<std::string> rename, tag;
    std::optional<glm::vec3> position, rotation;
    std::optional<bool> active;
    if (auto it = j.find("name"); it != j.end()) rename = object_name(*it, ctx, ptr + "/name");
    if (auto it = j.find("tag"); it != j.end()) tag = tag_of(*it, ctx, ptr + "/tag");
    if (auto it = j.find("position"); it != j.end()) position = vec3_of(*it, ctx, ptr + "/position");
    if (auto it = j.find("rotation"); it != j.end()) rotation = vec3_of(*it, ctx, ptr + "/rotation");
    if (auto it = j.find("active"); it != j.end()) active = flag_of(*it, ctx, ptr + "/active");

    SceneObject& root = library.build_template(name, world, parent);
    if (rename) root.set_name(*rename);
    if (tag) root.set_tag(*tag);
    if (position) root.place().set_local_position(*position);
    if (rotation) root.place().set_local_euler_angles(*rotation);
    if (active) root.set_active(*active);
    return root;
}

SceneObject& build_node(World& world, const Json& j, SceneObject* parent, ContentContext& ctx,
                        const std::string& ptr, bool top) {
    if (!j.is_object()) fail(ctx, ptr, "expected an object {\"name\": ...}, got " + describe_json(j));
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

    if (parent != nullptr && parent->is_destroyed()) parent = nullptr;
    // The top of a build is made as a dormant root and then moved: an object created under an
    // awake parent would wake at once, and its components would hear "created" before their fields.
    SceneObject& o = world.create_object(name, top ? nullptr : parent);
    if (top && parent != nullptr) o.set_parent(parent, false);
    o.set_tag(std::move(tag));
    o.set_layer(layer);
    o.set_active(active);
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

std::string number_text(const Json& j) {
    return j.is_number() ? j.dump() : describe_json(j);
}

}  // namespace

// ---- ContentContext -------------------------------------------------------------------------

ContentContext::ContentContext(const ContentLibrary& library, World& world, std::string file)
    : library_(library), world_(world), file_(std::move(file)) {}

SceneObject* ContentContext::resolve_object(const std::string& path) const {
    if (relative_root_ != nullptr) {
        if (path.empty()) return relative_root_;
        return relative_root_->find_child(path);
    }
    if (path.empty()) return nullptr;
    const std::size_t slash = path.find('/');
    const std::string_view head = std::string_view(path).substr(0, slash);
    for (SceneObject* r : roots_) {
        if (r->is_destroyed() || r->name() != head) continue;
        if (slash == std::string::npos) return r;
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

void ContentContext::defer(std::function<void()> fixup) {
    fixups_.push_back(std::move(fixup));
}

void ContentContext::loaded(Component& component, std::string pointer) {
    loaded_.emplace_back(&component, std::move(pointer));
}

void ContentContext::finish() {
    // By index: a fix-up may defer another.
    for (std::size_t i = 0; i < fixups_.size(); ++i) {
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
        auto [component, pointer] = loaded_[i];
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

SceneObject& build_object(World& world, const Json& json, SceneObject* parent, ContentContext& ctx,
                          const std::string& pointer) {
    return build_node(world, json, parent, ctx, pointer, true);
}

// ---- ContentLibrary -------------------------------------------------------------------------

struct ContentLibrary::SceneSource {
    int number = 0;
    std::string name;
    std::string file;
    std::shared_ptr<const Json> json;
};

struct ContentLibrary::Impl {
    struct TemplateSource {
        std::string file;
        std::shared_ptr<const Json> json;
    };
    std::map<std::string, TemplateSource> template_sources;
    std::vector<std::function<void(World&)>> scratch_setups;
    // Names of the templates being built, outermost first.
    std::vector<std::string> building;
    // Builders handed out (templates, scenes) hold it weakly: one that outlives the library logs
    // and builds nothing rather than reach a library that is gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

ContentLibrary::ContentLibrary(World& world, std::string root)
    : world_(world), root_(std::move(root)), impl_(std::make_unique<Impl>()) {
    fs::path p = fs::path(root_).lexically_normal();
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    std::string label = p.filename().string();
    if (label.empty() || label == "." || label == "..") {
        label = root_;
        while (label.size() > 1 && label.back() == '/')
            label.pop_back();
    }
    root_label_ = label;
    layer_names_ = {"Default"};
    layer_touch_ = {{true}};
}

ContentLibrary::~ContentLibrary() = default;

void ContentLibrary::add_folder_loader(std::string folder, FolderLoader loader) {
    folder_loaders_.emplace_back(std::move(folder), std::move(loader));
}

void ContentLibrary::add_scratch_setup(std::function<void(World&)> setup) {
    impl_->scratch_setups.push_back(std::move(setup));
}

std::string ContentLibrary::display_path(const std::string& relative) const {
    return root_label_ + "/" + relative;
}

std::vector<std::string> ContentLibrary::json_files(const std::string& folder) const {
    std::vector<std::string> names;
    const fs::path dir = fs::path(root_) / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return names;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string file = p.filename().string();
        // Editors' hidden copies are not content.
        if (file.empty() || file[0] == '.' || p.extension() != ".json") continue;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        names.push_back(file);
    }
    if (ec) throw ContentError(display_path(folder) + ": cannot read the folder: " + ec.message());
    std::sort(names.begin(), names.end());
    for (auto& n : names)
        n = folder + "/" + n;
    return names;
}

void ContentLibrary::load_cues(CueTable& table, bool& found) const {
    const std::string rel = "audio/cues.json";
    std::error_code ec;
    found = fs::exists(fs::path(root_) / rel, ec);
    if (!found) return;
    const std::string file = display_path(rel);
    const Json j = parse_content_json(file, read_content_file((fs::path(root_) / rel).string(), file));
    if (!j.is_object()) throw ContentError(file, "", "expected {\"cues\": {...}}, got " + describe_json(j));
    expect_keys(file, "", j, {"cues"}, "the cue table");
    auto cues = j.find("cues");
    if (cues == j.end()) throw ContentError(file, "", "the cue table needs \"cues\"");
    if (!cues->is_object())
        throw ContentError(file, "/cues", "expected an object of cues by id, got " + describe_json(*cues));
    for (auto it = cues->begin(); it != cues->end(); ++it) {
        const std::string ptr = "/cues/" + pointer_key(it.key());
        if (it.key().empty()) throw ContentError(file, ptr, "a cue id may not be empty");
        const Json& def = *it;
        if (!def.is_object())
            throw ContentError(
                file, ptr, "expected a cue {\"length\": seconds, \"loop\": flag}, got " + describe_json(def));
        expect_keys(file, ptr, def, {"length", "loop"}, "a cue");
        CueDef cue;
        if (auto loop = def.find("loop"); loop != def.end()) {
            if (!loop->is_boolean())
                throw ContentError(file, ptr + "/loop",
                                   "expected true or false, got " + describe_json(*loop));
            cue.loop = loop->get<bool>();
        }
        auto length = def.find("length");
        if (length == def.end()) {
            if (!cue.loop)
                throw ContentError(file, ptr, "a cue that does not loop needs \"length\" (seconds)");
        } else {
            if (!length->is_number())
                throw ContentError(file, ptr + "/length",
                                   "expected a length in seconds, got " + describe_json(*length));
            const double seconds = length->get<double>();
            if (!std::isfinite(seconds) || seconds < 0.0)
                throw ContentError(
                    file, ptr + "/length",
                    number_text(*length) + " is not a length (a finite number of seconds from 0)");
            cue.length = seconds;
        }
        table.add(it.key(), cue);
    }
}

void ContentLibrary::load_layers() {
    const std::string rel = "physics/layers.json";
    std::error_code ec;
    if (!fs::exists(fs::path(root_) / rel, ec)) {
        layer_names_ = {"Default"};
        layer_touch_ = {{true}};
        crowd_layers_.clear();
        return;
    }
    const std::string file = display_path(rel);
    const Json j = parse_content_json(file, read_content_file((fs::path(root_) / rel).string(), file));
    if (!j.is_object()) throw ContentError(file, "", "expected {\"layers\": [...]}, got " + describe_json(j));
    expect_keys(file, "", j, {"layers", "touch", "apart", "crowd"}, "the layer table");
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
        if (name.empty() && i == 0)
            throw ContentError(file, ptr, "layer 0 needs a name: it holds every object that names no layer");
        if (!name.empty() && std::find(names.begin(), names.end(), name) != names.end())
            throw ContentError(file, ptr, "the layer name \"" + name + "\" is given twice");
        names.push_back(std::move(name));
    }
    const bool has_touch = j.contains("touch");
    const bool has_apart = j.contains("apart");
    if (has_touch && has_apart)
        throw ContentError(file, "/apart", "give either \"touch\" or \"apart\", not both");
    // Without either list every pair touches, as in a fresh physics world.
    std::vector<std::vector<bool>> touch(names.size(), std::vector<bool>(names.size(), !has_touch));
    if (has_touch || has_apart) {
        const char* key = has_touch ? "touch" : "apart";
        const Json& pairs = j.at(key);
        const std::string base = std::string("/") + key;
        if (!pairs.is_array())
            throw ContentError(
                file, base,
                "expected a list of layer pairs [[\"A\", \"B\"], ...], got " + describe_json(pairs));
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Json& pair = pairs[i];
            const std::string ptr = index_pointer(base, i);
            if (!pair.is_array() || pair.size() != 2)
                throw ContentError(file, ptr,
                                   "expected a pair of layers [\"A\", \"B\"], got " + describe_json(pair));
            const int a = layer_of(pair[0], names, file, ptr + "/0");
            const int b = layer_of(pair[1], names, file, ptr + "/1");
            touch[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = has_touch;
            touch[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = has_touch;
        }
    }
    std::vector<std::string> crowd;
    if (auto c = j.find("crowd"); c != j.end()) {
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
            if (touch[static_cast<std::size_t>(a)][static_cast<std::size_t>(a)])
                throw ContentError(file, ptr,
                                   fmt::format("crowd layers must be apart from themselves, but \"{}\" "
                                               "touches itself",
                                               names[static_cast<std::size_t>(a)]));
            seen.push_back(a);
            crowd.push_back(names[static_cast<std::size_t>(a)]);
        }
    }
    layer_names_ = std::move(names);
    layer_touch_ = std::move(touch);
    crowd_layers_ = std::move(crowd);
}

void ContentLibrary::run_folder_loaders() {
    for (const auto& [folder, loader] : folder_loaders_) {
        for (const std::string& rel : json_files(folder)) {
            const std::string file = display_path(rel);
            const Json j =
                parse_content_json(file, read_content_file((fs::path(root_) / rel).string(), file));
            try {
                loader(file, j);
            } catch (const ContentError&) {
                throw;
            } catch (const std::exception& e) {
                throw ContentError(file, "", e.what());
            }
        }
    }
}

void ContentLibrary::read_templates() {
    std::map<std::string, Impl::TemplateSource> sources;
    std::map<std::string, TemplateRef> refs;
    for (const std::string& rel : json_files("templates")) {
        const std::string file = display_path(rel);
        Json j = parse_content_json(file, read_content_file((fs::path(root_) / rel).string(), file));
        if (!j.is_object())
            throw ContentError(
                file, "", "expected a template {\"name\": ..., \"root\": {...}}, got " + describe_json(j));
        expect_keys(file, "", j, {"name", "root"}, "a template");
        auto name_it = j.find("name");
        if (name_it == j.end()) throw ContentError(file, "", "a template needs \"name\"");
        if (!name_it->is_string() || name_it->get<std::string>().empty())
            throw ContentError(file, "/name", "expected a template name, got " + describe_json(*name_it));
        const std::string name = name_it->get<std::string>();
        auto root_it = j.find("root");
        if (root_it == j.end()) throw ContentError(file, "", "a template needs \"root\", its root object");
        if (!root_it->is_object())
            throw ContentError(file, "/root", "expected the root object, got " + describe_json(*root_it));
        if (auto other = sources.find(name); other != sources.end())
            throw ContentError(file, "/name",
                               "template \"" + name + "\" is also defined in " + other->second.file);
        sources[name] = Impl::TemplateSource{file, std::make_shared<const Json>(std::move(j))};
        auto build = [this, name, alive = std::weak_ptr<int>(impl_->alive)](
                         World& w, SceneObject* parent) -> SceneObject& {
            SceneObject* home = parent != nullptr && !parent->is_destroyed() ? parent : nullptr;
            const std::size_t before = home ? home->children().size() : w.roots().size();
            try {
                if (alive.expired()) throw ContentError("the content library is gone");
                return build_template(name, w, parent);
            } catch (const std::exception& e) {
                // Cannot happen for content that passed load(); keep what was built.
                w.log().line(fmt::format("content: template \"{}\" could not be built: {}", name, e.what()));
                const auto& list = home ? home->children() : w.roots();
                if (list.size() > before) return *list[before];
                SceneObject& empty = w.create_object(name);
                if (home) empty.set_parent(home, false);
                return empty;
            }
        };
        refs[name] = std::make_shared<const Template>(Template{name, build});
    }
    impl_->template_sources = std::move(sources);
    templates_ = std::move(refs);
}

ContentLibrary::SceneSource ContentLibrary::check_scene_json(const std::string& file, Json j) const {
    if (!j.is_object())
        throw ContentError(
            file, "",
            "expected a scene {\"number\": ..., \"name\": ..., \"objects\": [...]}, got " + describe_json(j));
    expect_keys(file, "", j, {"number", "name", "objects"}, "a scene");
    SceneSource s;
    s.file = file;
    auto number = j.find("number");
    if (number == j.end()) throw ContentError(file, "", "a scene needs \"number\"");
    const bool fits = number->is_number_integer() &&
                      (number->is_number_unsigned()
                           ? number->get<unsigned long long>() <= INT32_MAX
                           : number->get<long long>() >= 0 && number->get<long long>() <= INT32_MAX);
    if (!fits)
        throw ContentError(file, "/number",
                           "expected a scene number (an integer from 0), got " + describe_json(*number));
    s.number = number->get<int>();
    auto name = j.find("name");
    if (name == j.end()) throw ContentError(file, "", "a scene needs \"name\"");
    if (!name->is_string() || name->get<std::string>().empty())
        throw ContentError(file, "/name", "expected a scene name, got " + describe_json(*name));
    s.name = name->get<std::string>();
    if (auto objects = j.find("objects"); objects != j.end() && !objects->is_array())
        throw ContentError(file, "/objects", "expected a list of objects, got " + describe_json(*objects));
    s.json = std::make_shared<const Json>(std::move(j));
    return s;
}

std::vector<ContentLibrary::SceneSource> ContentLibrary::read_scenes() const {
    std::vector<SceneSource> scenes;
    for (const std::string& rel : json_files("scenes")) {
        const std::string file = display_path(rel);
        SceneSource s = check_scene_json(
            file, parse_content_json(file, read_content_file((fs::path(root_) / rel).string(), file)));
        for (const auto& other : scenes) {
            if (other.number == s.number)
                throw ContentError(
                    file, "/number",
                    fmt::format("scene number {} is already taken by {}", s.number, other.file));
            if (other.name == s.name)
                throw ContentError(
                    file, "/name",
                    fmt::format("the scene name \"{}\" is already taken by {}", s.name, other.file));
        }
        scenes.push_back(std::move(s));
    }
    return scenes;
}

void ContentLibrary::build_scene(const SceneSource& scene, World& world) const {
    ContentContext ctx(*this, world, scene.file);
    if (auto objects = scene.json->find("objects"); objects != scene.json->end())
        for (std::size_t k = 0; k < objects->size(); ++k)
            ctx.add_root(build_object(world, (*objects)[k], nullptr, ctx, index_pointer("/objects", k)));
    ctx.finish();
}

std::unique_ptr<World> ContentLibrary::make_scratch_world(const CueTable& cues) const {
    WorldConfig config;
    config.echo_log = false;
    config.store_path = ":memory:";
    auto scratch = std::make_unique<World>(config);
    // after_load may check cue names against the table.
    scratch->audio().set_table(cues);
    for (const auto& setup : impl_->scratch_setups)
        setup(*scratch);
    return scratch;
}

void ContentLibrary::load() {
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) throw ContentError(root_ + ": no content folder here");
    auto saved_templates = templates_;
    auto saved_sources = impl_->template_sources;
    auto saved_names = layer_names_;
    auto saved_touch = layer_touch_;
    try {
        CueTable cues;
        bool have_cues = false;
        load_cues(cues, have_cues);
        load_layers();
        run_folder_loaders();
        read_templates();
        std::vector<SceneSource> scenes = read_scenes();
        // Every template and scene is built once, dormant, into a world of its own that is then
        // thrown away: what would fail in play fails here.
        const CueTable& table = have_cues ? cues : world_.audio().table();
        for (const auto& entry : templates_) {
            auto scratch = make_scratch_world(table);
            build_template(entry.first, *scratch, nullptr);
        }
        for (const auto& scene : scenes) {
            auto scratch = make_scratch_world(table);
            build_scene(scene, *scratch);
        }
        if (have_cues) world_.audio().set_table(std::move(cues));
        for (const auto& scene : scenes)
            world_.scenes().add(
                scene.number, scene.name, [this, scene, alive = std::weak_ptr<int>(impl_->alive)](World& w) {
                    try {
                        if (alive.expired()) throw ContentError("the content library is gone");
                        build_scene(scene, w);
                    } catch (const std::exception& e) {
                        // Cannot happen for content that passed load(); keep what was built.
                        w.log().line(fmt::format("content: scene {} \"{}\" could not be built: {}",
                                                 scene.number, scene.name, e.what()));
                    }
                });
    } catch (...) {
        templates_ = std::move(saved_templates);
        impl_->template_sources = std::move(saved_sources);
        layer_names_ = std::move(saved_names);
        layer_touch_ = std::move(saved_touch);
        throw;
    }
}

void ContentLibrary::check_scene_text(const std::string& file, std::string_view text) const {
    SceneSource scene = check_scene_json(file, parse_content_json(file, text));
    auto scratch = make_scratch_world(world_.audio().table());
    build_scene(scene, *scratch);
}

TemplateRef ContentLibrary::find_template(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

std::vector<std::string> ContentLibrary::template_names() const {
    std::vector<std::string> out;
    for (const auto& entry : templates_)
        out.push_back(entry.first);
    return out;
}

SceneObject& ContentLibrary::build_template(const std::string& name, World& world,
                                            SceneObject* parent) const {
    auto it = impl_->template_sources.find(name);
    if (it == impl_->template_sources.end())
        throw ContentError("no template named \"" + name + "\" is loaded");
    // Held here: a reload may replace the sources while this build runs.
    const std::shared_ptr<const Json> json = it->second.json;
    ContentContext ctx(*this, world, it->second.file);
    impl_->building.push_back(name);
    struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{impl_->building};
    SceneObject& root = build_object(world, json->at("root"), parent, ctx, "/root");
    ctx.set_relative_root(root);
    ctx.finish();
    return root;
}

SceneObject& ContentLibrary::build_tree(World& world, const Json& json, const std::string& file,
                                        const std::string& pointer, SceneObject* parent) const {
    ContentContext ctx(*this, world, file);
    SceneObject& root = build_object(world, json, parent, ctx, pointer);
    ctx.set_relative_root(root);
    ctx.finish();
    return root;
}

bool ContentLibrary::is_building(const std::string& name) const {
    return std::find(impl_->building.begin(), impl_->building.end(), name) != impl_->building.end();
}

std::string ContentLibrary::build_chain(const std::string& name) const {
    auto from = std::find(impl_->building.begin(), impl_->building.end(), name);
    std::string out;
    for (auto it = from; it != impl_->building.end(); ++it)
        out += *it + " -> ";
    return out + name;
}

int ContentLibrary::layer_index(const std::string& name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < layer_names_.size(); ++i)
        if (layer_names_[i] == name) return static_cast<int>(i);
    return -1;
}

bool ContentLibrary::layers_touch(int a, int b) const {
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= layer_touch_.size() ||
        static_cast<std::size_t>(b) >= layer_touch_.size())
        return false;
    return layer_touch_[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

std::string default_content_root() {
    if (const char* env = std::getenv("VEZU_CONTENT"); env != nullptr && *env != '\0') return env;
    return VEZU_SOURCE_DIR "/content";
}

}  // namespace vezu
