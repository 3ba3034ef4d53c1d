/*
 * Checks a JSON value against a field's description and writes it to a live component, taking the
 * edit back if it fails halfway. edit_field finds the field by name and turns a refusal into text;
 * set_field_live checks the value, remembers the old one, sets the new one and then runs the
 * fix-ups the setter deferred. ValueChecker looks at the value alone, while LiveContext resolves
 * paths in the running World during the set, so a well-formed path that names nothing still passes
 * the check.
 */
#include "platform/content/FieldEdit.hpp"

#include <climits>
#include <cmath>
#include <limits>

#include "platform/content/ContentJson.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

using schema_detail::describe_json;

[[noreturn]] void bad(const std::string& file, const std::string& pointer, const std::string& what) {
    throw ContentError(file, pointer, what);
}

// Writes whole numbers without a fraction: 2.0 prints as 2, where the dump of a double gives 2.0.
// From 1e15 up the double is dumped as it is, which keeps the cast well inside long long.
std::string number_text(double x) {
    Json n = x;
    if (std::abs(x) < 1e15 && x == std::floor(x)) n = static_cast<long long>(x);
    return n.dump();
}

struct ValueChecker {
    const std::string& file;

    void in_range(double v, const FieldInfo& f, const std::string& ptr) const {
        if ((f.min && v < *f.min) || (f.max && v > *f.max))
            bad(file, ptr,
                number_text(v) + " is outside " + number_text(f.min.value_or(v)) + ".." +
                    number_text(f.max.value_or(v)));
    }

    void vec3(const Json& v, const std::string& ptr) const {
        if (!v.is_array() || v.size() != 3)
            bad(file, ptr, "expected a vector [x, y, z], got " + describe_json(v));
        for (std::size_t k = 0; k < 3; ++k)
            if (!v[k].is_number())
                bad(file, ptr + "/" + std::to_string(k), "expected a number, got " + describe_json(v[k]));
    }

    // The same kinds a content file may give the field, so a bad value stops the run before it starts.
    void single(const FieldInfo& f, const Json& v, const std::string& ptr) const {
        switch (f.kind) {
            case FieldKind::integer:
                if (!v.is_number_integer()) bad(file, ptr, "expected an integer, got " + describe_json(v));
                if (!fits_int(v)) bad(file, ptr, v.dump() + " does not fit a 32-bit integer");
                in_range(v.get<double>(), f, ptr);
                break;
            case FieldKind::number: {
                if (!v.is_number()) bad(file, ptr, "expected a number, got " + describe_json(v));
                double d = v.get<double>();
                // The value is read as a double but has to fit a float: 1e39 is a finite double
                // and is still refused.
                if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
                    bad(file, ptr, v.dump() + " is not a finite 32-bit number");
                in_range(d, f, ptr);
                break;
            }
            case FieldKind::flag:
                if (!v.is_boolean()) bad(file, ptr, "expected true or false, got " + describe_json(v));
                break;
            case FieldKind::text:
                if (!v.is_string()) bad(file, ptr, "expected a text, got " + describe_json(v));
                break;
            case FieldKind::enumeration: {
                const std::string type = f.enum_info ? f.enum_info->type_name : "enumeration value";
                // A name has to be among the enumeration's entries when those are known. A number
                // just has to fit an int; it is not looked up among the entries.
                if (v.is_string()) {
                    if (f.enum_info && !f.enum_info->value_of(v.get<std::string>()))
                        bad(file, ptr,
                            "\"" + v.get<std::string>() + "\" is not a " + type + " (one of " +
                                f.enum_info->names() + ")");
                } else if (!fits_int(v)) {
                    bad(file, ptr, "expected a " + type + " by name or number, got " + describe_json(v));
                }
                break;
            }
            case FieldKind::vec3:
                vec3(v, ptr);
                break;
            case FieldKind::place:
                if (!v.is_object())
                    bad(file, ptr, "expected a place {\"position\": [x, y, z], \"rotation\": [x, y, z]}");
                for (auto it = v.begin(); it != v.end(); ++it) {
                    if (it.key() != "position" && it.key() != "rotation")
                        bad(file, ptr + "/" + pointer_key(it.key()),
                            "unknown field of a place (expected position or rotation)");
                    vec3(*it, ptr + "/" + it.key());
                }
                break;
            // Whether the path leads to an object is not tested here, as the checker has no World
            // to ask. Null is accepted as an empty reference.
            case FieldKind::object_ref:
            case FieldKind::component_ref:
                if (!v.is_string() && !v.is_null())
                    bad(file, ptr, "expected a path to an object or null, got " + describe_json(v));
                break;
            case FieldKind::template_ref:
                if (!v.is_string() && !v.is_null())
                    bad(file, ptr, "expected a template name or null, got " + describe_json(v));
                break;
        }
    }

    void value(const FieldInfo& f, const Json& v, const std::string& ptr) const {
        // A list field needs an array even for one item, and an empty array passes. Each item is
        // checked like a single value, with its index added to the pointer.
        if (!f.is_list) {
            single(f, v, ptr);
            return;
        }
        if (!v.is_array()) bad(file, ptr, "expected a list, got " + describe_json(v));
        for (std::size_t k = 0; k < v.size(); ++k)
            single(f, v[k], ptr + "/" + std::to_string(k));
    }
};

// Paths resolve in the live world, and references fix up at once.
class LiveContext : public LoadContext {
public:
    LiveContext(World& world, const ComponentRegistry& registry, const std::string& file,
                const LiveTemplateFinder& templates)
        : world_(world), registry_(registry), file_(file), templates_(templates) {}

    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string& path) const override { return world_.find(path); }
    TemplateRef resolve_template(const std::string& name) const override {
        // Calling an empty std::function would throw std::bad_function_call, so with no finder
        // given a name resolves to null.
        return templates_ ? templates_(name) : nullptr;
    }
    const ComponentRegistry* registry() const override { return &registry_; }
    void defer(std::function<void()> fixup) override { fixups_.push_back(std::move(fixup)); }

    void finish() {
        // By index: a fix-up may not add more, but stay safe if one does.
        for (std::size_t k = 0; k < fixups_.size(); ++k) {
            // Moved out before the call: if the fix-up defers another, push_back may reallocate
            // the vector and destroy the function while it runs.
            auto f = std::move(fixups_[k]);
            f();
        }
        fixups_.clear();
    }

private:
    World& world_;
    const ComponentRegistry& registry_;
    const std::string& file_;
    const LiveTemplateFinder& templates_;
    std::vector<std::function<void()>> fixups_;
};

}  // namespace

bool fits_int(const Json& j) {
    if (!j.is_number_integer()) return false;
    // The JSON library stores a non-negative number it parses as unsigned. Read as long long,
    // 18446744073709551615 would turn into -1 and seem to fit, so unsigned values are compared in
    // their own type. 2147483647 fits and 2147483648 does not; on the negative side -2147483648
    // still fits.
    if (j.is_number_unsigned())
        return j.get<unsigned long long>() <= static_cast<unsigned long long>(INT_MAX);
    long long v = j.get<long long>();
    return v >= INT_MIN && v <= INT_MAX;
}

void check_field_value(const FieldInfo& field, const Json& value, const std::string& file,
                       const std::string& pointer) {
    ValueChecker{file}.value(field, value, pointer);
}

void set_field_live(World& world, const ComponentRegistry& registry, Component& target,
                    const FieldInfo& field, const Json& value, const std::string& file,
                    const std::string& pointer, const LiveTemplateFinder& templates) {
    if (!field.set) bad(file, pointer, "the field " + field.name + " cannot be written");
    check_field_value(field, value, file, pointer);
    // A failed set leaves the field as it was: a list of references is cleared before its paths
    // resolve, and a half-made list would lose what the field held.
    const Json before = field.get ? field.get(target) : Json();
    try {
        LiveContext ctx(world, registry, file, templates);
        field.set(target, value, ctx, pointer);
        // Runs the deferred fix-ups inside the try, so one that throws also brings the old value
        // back.
        ctx.finish();
    } catch (...) {
        if (field.get) {
            try {
                // A fresh context, so fix-ups left queued by the failed set are dropped instead of
                // running against the restored value.
                LiveContext undo(world, registry, file, templates);
                field.set(target, before, undo, pointer);
                undo.finish();
            } catch (...) {
            }
        }
        // Rethrows the failure of the edit itself. An exception from the undo ends in the inner
        // catch, so it cannot replace the reason the caller gets.
        throw;
    }
}

std::string edit_field(World& world, const ComponentRegistry& registry, Component& target,
                       const std::string& field, const Json& value) {
    const ComponentType* type = registry.find(target.type_name());
    const FieldInfo* info = type ? type->field(field) : nullptr;
    // Covers a component type absent from the registry as well as an unknown field, since `info`
    // is null in both cases.
    if (info == nullptr) return "inspector: no field " + std::string(target.type_name()) + "." + field;
    try {
        set_field_live(world, registry, target, *info, value, "inspector", "/value");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace vezu
