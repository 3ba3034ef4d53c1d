/*
 * Turns JSON values from content files into typed field values, and answers lookups by name for
 * enums, fields, operations and component types. A field's setter, built in Schema, goes through
 * load_value, which calls the from_json of the value's type unless the field is an object or
 * component reference. The JSON pointer of the value travels along, so a value of the wrong shape
 * ends in a ContentError naming the file and the exact spot. The lookups by name don't throw on a
 * miss: they return nullptr or nullopt and leave the error text to the caller.
 */
#include "platform/content/Schema.hpp"

#include <cmath>
#include <limits>

#include "platform/content/ContentJson.hpp"
#include "platform/content/Strings.hpp"

namespace vezu {

// Names compare exactly, case included, and the first entry wins if a name is listed twice.
std::optional<int> EnumInfo::value_of(std::string_view name) const {
    for (const auto& e : entries)
        if (e.name == name) return e.value;
    return std::nullopt;
}

// Where two names share one value, the earlier entry is the one written out, so the order of
// entries decides the dumped name.
std::string EnumInfo::name_of(int value) const {
    for (const auto& e : entries)
        if (e.value == value) return std::string(e.name);
    return std::to_string(value);
}

std::string EnumInfo::names() const {
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out += ", ";
        out += e.name;
    }
    return out;
}

// An empty string stands for no object here; dump_value tests for null itself first and writes
// JSON null instead.
std::string ref_path(const SceneObject* o) {
    return o ? o->path() : std::string{};
}

std::string FieldInfo::kind_name() const {
    std::string k;
    switch (kind) {
        case FieldKind::integer:
            k = "integer";
            break;
        case FieldKind::number:
            k = "number";
            break;
        case FieldKind::flag:
            k = "flag";
            break;
        case FieldKind::text:
            k = "text";
            break;
        case FieldKind::enumeration:
            // Enum and component fields name their own type, so an error can say which enum or
            // component was wanted; the fixed word is used only while no EnumInfo is attached.
            k = enum_info ? enum_info->type_name : "enum";
            break;
        case FieldKind::vec3:
            k = "vector";
            break;
        case FieldKind::place:
            k = "place";
            break;
        case FieldKind::object_ref:
            k = "object";
            break;
        case FieldKind::component_ref:
            k = ref_type;
            break;
        case FieldKind::template_ref:
            k = "template";
            break;
    }
    // A list field keeps the kind of its element, so a vector of floats has kind number and reads
    // "list of number".
    return is_list ? "list of " + k : k;
}

// The result points into the fields vector: describing another field may move the elements, so
// keep it only once the type is fully described. Setters built by Schema hold an index for the
// same reason.
const FieldInfo* ComponentType::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ComponentType::op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

void ComponentRegistry::add_type(ComponentType type) {
    for (auto& existing : types_)
        if (existing->name == type.name) {
            *existing = std::move(type);
            return;
        }
    // Each type sits in its own heap block, so growing types_ moves only the owning pointers and
    // find's results stay valid.
    types_.push_back(std::make_unique<ComponentType>(std::move(type)));
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    for (const auto& t : types_)
        if (t->name == name) return t.get();
    return nullptr;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& t : types_)
        out.push_back(t->name);
    return out;
}

void LoadContext::fail(const std::string& pointer, const std::string& what) const {
    throw ContentError(file(), pointer, what);
}

namespace schema_detail {

void fail(const LoadContext& ctx, const std::string& pointer, const std::string& what) {
    throw ContentError(ctx.file(), pointer, what);
}

std::string describe_json(const Json& v) {
    std::string text = v.dump();
    // Long values are cut to 40 characters in all: 37 of the dump and three dots. Only texts,
    // numbers and booleans show their content; lists and objects are named by shape alone.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    switch (v.type()) {
        case Json::value_t::string:
            return "the text " + text;
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::null:
            return "null";
        default:
            return text;
    }
}

int ValueTraits<int>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&) {
    if (!j.is_number_integer()) {
        if (j.is_number_float()) fail(ctx, ptr, "expected an integer, got " + describe_json(j));
        fail(ctx, ptr, "expected an integer, got " + describe_json(j));
    }
    long long v = j.get<long long>();
    // A value above the signed 64-bit range would wrap when read as long long, and
    // 18446744073709551615 would pass as -1. The unsigned reading is therefore compared first, and
    // the signed check below handles the rest, negatives included.
    if (j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(INT32_MAX))
        fail(ctx, ptr, j.dump() + " does not fit a 32-bit integer");
    if (v < INT32_MIN || v > INT32_MAX) fail(ctx, ptr, j.dump() + " does not fit a 32-bit integer");
    return static_cast<int>(v);
}

float ValueTraits<float>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr,
                                    const FieldInfo&) {
    if (!j.is_number()) fail(ctx, ptr, "expected a number, got " + describe_json(j));
    double d = j.get<double>();
    // The range is tested while the value is still a double, because narrowing one beyond float's
    // range is undefined. 1e39 is refused here, since the largest float is about 3.4e38.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        fail(ctx, ptr, j.dump() + " is not a finite 32-bit number");
    return static_cast<float>(d);
}

bool ValueTraits<bool>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&) {
    if (!j.is_boolean()) fail(ctx, ptr, "expected true or false, got " + describe_json(j));
    return j.get<bool>();
}

std::string ValueTraits<std::string>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr,
                                                const FieldInfo&) {
    if (!j.is_string()) fail(ctx, ptr, "expected a text, got " + describe_json(j));
    return j.get<std::string>();
}

glm::vec3 ValueTraits<glm::vec3>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr,
                                            const FieldInfo& f) {
    if (!j.is_array() || j.size() != 3)
        fail(ctx, ptr, "expected a vector [x, y, z], got " + describe_json(j));
    glm::vec3 v;
    // Each component is read as a number with its index added to the pointer, so a text in the y
    // of "/offset" is reported at "/offset/1".
    for (int k = 0; k < 3; ++k)
        v[k] = ValueTraits<float>::from_json(j[k], ctx, ptr + "/" + std::to_string(k), f);
    return v;
}

Json ValueTraits<PlaceValue>::to_json(const PlaceValue& v) {
    return Json{{"position", ValueTraits<glm::vec3>::to_json(v.position)},
                {"rotation", ValueTraits<glm::vec3>::to_json(v.rotation)}};
}

PlaceValue ValueTraits<PlaceValue>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr,
                                              const FieldInfo& f) {
    if (!j.is_object()) fail(ctx, ptr, "expected a place {\"position\": [x, y, z], \"rotation\": [x, y, z]}");
    PlaceValue p;
    // Walking the keys that are present makes both parts optional: a part left out keeps its zero
    // default, and {} is a place at the origin without rotation. A misspelt key stops the load
    // rather than being passed over.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "position")
            p.position = ValueTraits<glm::vec3>::from_json(*it, ctx, ptr + "/position", f);
        else if (it.key() == "rotation")
            p.rotation = ValueTraits<glm::vec3>::from_json(*it, ctx, ptr + "/rotation", f);
        else
            fail(ctx, ptr + "/" + it.key(), "unknown field of a place (expected position or rotation)");
    }
    return p;
}

TemplateRef ValueTraits<TemplateRef>::from_json(const Json& j, LoadContext& ctx, const std::string& ptr,
                                                const FieldInfo&) {
    if (j.is_null()) return nullptr;
    if (!j.is_string()) fail(ctx, ptr, "expected a template name or null, got " + describe_json(j));
    // Templates are resolved at once, unlike object references, which load_value defers until the
    // file is built. The template must therefore already be known to the context when this field
    // is read.
    TemplateRef t = ctx.resolve_template(j.get<std::string>());
    if (!t) fail(ctx, ptr, "no template named \"" + j.get<std::string>() + "\"");
    return t;
}

int enum_from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const EnumInfo& info) {
    if (j.is_string()) {
        // A text has to be one of the listed names. On a miss the error lists them all, which is
        // why names() exists.
        if (auto v = info.value_of(j.get<std::string>())) return *v;
        fail(
            ctx, ptr,
            "\"" + j.get<std::string>() + "\" is not a " + info.type_name + " (one of " + info.names() + ")");
    }
    if (j.is_number_integer()) {
        long long v = j.get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) fail(ctx, ptr, j.dump() + " does not fit a 32-bit integer");
        return static_cast<int>(v);
    }
    fail(ctx, ptr, "expected a " + info.type_name + " by name or number, got " + describe_json(j));
}

// Called by the setter that translatable() installs, and only for a JSON object; a plain text
// bypasses it. The text found is then passed to the field's ordinary setter.
std::string text_of_key(const Component& component, const Json& j, LoadContext& ctx, const std::string& ptr) {
    const std::string owner =
        "the " + std::string(component.type_name()) + " of \"" + component.object().path() + "\"";
    auto key = j.find("key");
    // The object must hold "key" and nothing else, so an extra member beside it is an error too.
    // This check also makes it valid to dereference key below.
    if (j.size() != 1 || key == j.end())
        fail(ctx, ptr,
             "expected a text or {\"key\": \"...\"} naming a text of the string table, got " +
                 describe_json(j));
    if (!key->is_string() || key->get<std::string>().empty())
        fail(ctx, ptr + "/key", "expected a key of the string table, got " + describe_json(*key));
    // A reference into j, not a copy; it is used only while j is alive, within this call.
    const std::string& name = key->get_ref<const std::string&>();
    const Strings* strings = ctx.strings();
    // A context without a table and a table without texts give the same message, because
    // suggesting similar keys would make no sense in either case.
    if (strings == nullptr || strings->empty())
        fail(ctx, ptr + "/key",
             owner + " names the key \"" + name + "\", but there is no string table (strings/en.json)");
    const std::string* text = strings->find(name);
    if (text == nullptr)
        fail(ctx, ptr + "/key",
             owner + " names the key \"" + name + "\", which strings/en.json does not have" +
                 did_you_mean(name, strings->keys()));
    return *text;
}

}  // namespace schema_detail

}  // namespace vezu
