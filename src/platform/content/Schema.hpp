#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "platform/content/EnumNames.hpp"
#include "platform/content/JsonFwd.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

// A content error: "file: /json/pointer: what was expected". The runner prints it and exits 2.
class ContentError : public std::runtime_error {
public:
    explicit ContentError(const std::string& message) : std::runtime_error(message) {}
    ContentError(const std::string& file, const std::string& pointer, const std::string& what)
        : std::runtime_error(file + ": " + (pointer.empty() ? "/" : pointer) + ": " + what) {}
};

struct EnumInfo {
    std::string type_name;
    std::vector<EnumEntry> entries;
    std::optional<int> value_of(std::string_view name) const;
    std::string name_of(int value) const;  // the number as text when the value has no name
    std::string names() const;             // "a, b, c", for error texts
};

template <class E>
const EnumInfo& enum_info() {
    static const EnumInfo info = [] {
        EnumInfo i;
        i.type_name = std::string(EnumTraits<E>::type_name);
        for (const auto& e : EnumTraits<E>::entries)
            i.entries.push_back(e);
        return i;
    }();
    return info;
}

// A place given by value: a position and Euler angles in degrees.
struct PlaceValue {
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
};

enum class FieldKind {
    integer,
    number,
    flag,
    text,
    enumeration,
    vec3,
    place,
    object_ref,
    component_ref,
    template_ref
};

class ComponentRegistry;
class Strings;

// What a loader offers a field while it reads one file: where it is, how to find objects by path
// within the file, templates by name, and a list of fix-ups run once every object exists.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual const std::string& file() const = 0;
    // An object by path from the file's root objects (a template's root is its own first name).
    virtual SceneObject* resolve_object(const std::string& path) const = 0;
    virtual TemplateRef resolve_template(const std::string& name) const = 0;
    // The component types content may name, for checks by name.
    virtual const ComponentRegistry* registry() const { return nullptr; }
    // The texts by key that {"key": ...} values name; nullptr where none is loaded.
    virtual const Strings* strings() const { return nullptr; }
    // Runs after the whole file is built, so that a reference may point forward.
    virtual void defer(std::function<void()> fixup) = 0;
    // Stops the load with a content error at `pointer` of this file ("file: pointer: what").
    [[noreturn]] void fail(const std::string& pointer, const std::string& what) const;
};

// How the dump names references.
std::string ref_path(const SceneObject* o);

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::integer;
    bool is_list = false;
    std::optional<double> min, max;
    const EnumInfo* enum_info = nullptr;
    std::string ref_type;    // the component type of a component reference
    bool names_cue = false;  // a text (or list of texts) naming audio cues, checked at load
    bool takes_key = false;  // a text the player reads: content gives it as {"key": ...}
    std::function<Json(const Component&)> get;
    // Direct access for animated properties (clips): set for single number and flag fields.
    std::function<float*(Component&)> number_slot;
    std::function<bool*(Component&)> flag_slot;
    // Throws ContentError naming ctx.file() and `pointer`.
    std::function<void(Component&, const Json&, LoadContext&, const std::string& pointer)> set;
    std::string kind_name() const;
};

struct OpInfo {
    std::string name;
    std::vector<std::string> params;  // kind names, for --help and errors
    // Arguments by position; throws std::invalid_argument with a clear text on a bad one.
    std::function<void(Component&, const Json& args)> invoke;
};

struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    // For classes with a static live-instance accessor `i`: the instance it holds, or nullptr.
    std::function<Component*()> live_instance;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
};

// Every component type that content may name, by type name.
class ComponentRegistry {
public:
    template <class T>
    void add();
    void add_type(ComponentType type);
    const ComponentType* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::vector<std::unique_ptr<ComponentType>> types_;
};

// ---- conversions between fields and JSON ----------------------------------------------------

namespace schema_detail {

[[noreturn]] void fail(const LoadContext& ctx, const std::string& pointer, const std::string& what);
std::string describe_json(const Json& v);
// A text field's {"key": "..."}: the text of that key in ctx.strings(); throws ContentError at
// `pointer` naming `component`'s object for an unknown key or a malformed value.
std::string text_of_key(const Component& component, const Json& j, LoadContext& ctx,
                        const std::string& pointer);

template <class V>
struct ValueTraits;

template <>
struct ValueTraits<int> {
    static constexpr FieldKind kind = FieldKind::integer;
    static Json to_json(int v) { return v; }
    static int from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};
template <>
struct ValueTraits<float> {
    static constexpr FieldKind kind = FieldKind::number;
    static Json to_json(float v) { return v; }
    static float from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};
template <>
struct ValueTraits<double> {
    static constexpr FieldKind kind = FieldKind::number;
    static Json to_json(double v) { return v; }
    static double from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo& f) {
        return ValueTraits<float>::from_json(j, ctx, ptr, f);
    }
};
template <>
struct ValueTraits<bool> {
    static constexpr FieldKind kind = FieldKind::flag;
    static Json to_json(bool v) { return v; }
    static bool from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};
template <>
struct ValueTraits<std::string> {
    static constexpr FieldKind kind = FieldKind::text;
    static Json to_json(const std::string& v) { return v; }
    static std::string from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};
template <>
struct ValueTraits<glm::vec3> {
    static constexpr FieldKind kind = FieldKind::vec3;
    static Json to_json(const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); }
    static glm::vec3 from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};
template <>
struct ValueTraits<PlaceValue> {
    static constexpr FieldKind kind = FieldKind::place;
    static Json to_json(const PlaceValue& v);
    static PlaceValue from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};
template <>
struct ValueTraits<TemplateRef> {
    static constexpr FieldKind kind = FieldKind::template_ref;
    static Json to_json(const TemplateRef& v) { return v ? Json(v->name) : Json(nullptr); }
    static TemplateRef from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&);
};

int enum_from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const EnumInfo& info);
SceneObject* object_from_json(const Json& j, LoadContext& ctx, const std::string& ptr);
template <class E>
requires std::is_enum_v<E>
struct ValueTraits<E> {
    static constexpr FieldKind kind = FieldKind::enumeration;
    static Json to_json(E v) { return enum_info<E>().name_of(static_cast<int>(v)); }
    static E from_json(const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo&) {
        return static_cast<E>(enum_from_json(j, ctx, ptr, enum_info<E>()));
    }
};

template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {
    using target = T;
};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
    using element = T;
};

// Sets one value of a field; references are fixed up once the file is built.
template <class V>
void load_value(V& slot, const Json& j, LoadContext& ctx, const std::string& ptr, const FieldInfo& f) {
    if constexpr (is_ref<V>::value) {
        using Target = typename is_ref<V>::target;
        if (j.is_null()) {
            slot.reset();
            return;
        }
        if (!j.is_string()) fail(ctx, ptr, "expected a path to an object or null, got " + describe_json(j));
        std::string path = j.get<std::string>();
        // The slot may live in a list that grows: fix up through the component, by a stable index.
        ctx.defer([&slot, path, &ctx, ptr, type = f.ref_type] {
            SceneObject* o = ctx.resolve_object(path);
            if (o == nullptr) fail(ctx, ptr, "no object at path \"" + path + "\" in this file");
            if constexpr (std::is_same_v<Target, SceneObject>) {
                slot.reset(o);
            } else {
                Target* t = o->get<Target>();
                if (t == nullptr) fail(ctx, ptr, "the object \"" + path + "\" has no " + type);
                slot.reset(t);
            }
        });
    } else {
        slot = ValueTraits<V>::from_json(j, ctx, ptr, f);
        if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, bool>) {
            double d = static_cast<double>(slot);
            if ((f.min && d < *f.min) || (f.max && d > *f.max)) {
                auto num = [](double x) {
                    Json n = x;
                    // Whole numbers print without a fraction; a range such as 1e20 does not fit a
                    // long long, and casting it would be undefined.
                    if (std::abs(x) < 1e15 && x == std::floor(x)) n = static_cast<long long>(x);
                    return n.dump();
                };
                fail(ctx, ptr,
                     num(d) + " is outside " + num(f.min.value_or(d)) + ".." + num(f.max.value_or(d)));
            }
        }
    }
}

template <class V>
Json dump_value(const V& v) {
    if constexpr (is_ref<V>::value) {
        auto* t = v.get();
        if (t == nullptr) return nullptr;
        if constexpr (std::is_same_v<typename is_ref<V>::target, SceneObject>)
            return ref_path(t);
        else
            return ref_path(&t->object());
    } else {
        return ValueTraits<V>::to_json(v);
    }
}

template <class V>
constexpr FieldKind kind_of() {
    if constexpr (is_ref<V>::value) {
        if constexpr (std::is_same_v<typename is_ref<V>::target, SceneObject>)
            return FieldKind::object_ref;
        else
            return FieldKind::component_ref;
    } else {
        return ValueTraits<V>::kind;
    }
}

// Operation arguments from JSON (the runner's call, a button's integer, a signal's integer).
template <class A>
A arg_from_json(const Json& j, std::size_t index) {
    using V = std::remove_cvref_t<A>;
    auto bad = [&](const char* want) {
        throw std::invalid_argument("argument " + std::to_string(index + 1) + ": expected " + want +
                                    ", got " + describe_json(j));
    };
    if constexpr (std::is_same_v<V, bool>) {
        if (!j.is_boolean()) bad("true or false");
        return j.get<bool>();
    } else if constexpr (std::is_integral_v<V>) {
        if (!j.is_number_integer()) bad("an integer");
        return static_cast<V>(j.get<long long>());
    } else if constexpr (std::is_floating_point_v<V>) {
        if (!j.is_number()) bad("a number");
        return static_cast<V>(j.get<double>());
    } else if constexpr (std::is_enum_v<V>) {
        if (j.is_number_integer()) return static_cast<V>(j.get<int>());
        if (j.is_string())
            if (auto v = enum_info<V>().value_of(j.get<std::string>())) return static_cast<V>(*v);
        bad(("one of " + enum_info<V>().names()).c_str());
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (!j.is_string()) bad("a text");
        return j.get<std::string>();
    } else {
        static_assert(sizeof(V) == 0, "unsupported operation argument type");
    }
    return V{};
}

template <class A>
std::string arg_kind_name() {
    using V = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<V, bool>)
        return "flag";
    else if constexpr (std::is_integral_v<V>)
        return "integer";
    else if constexpr (std::is_floating_point_v<V>)
        return "number";
    else if constexpr (std::is_enum_v<V>)
        return enum_info<V>().type_name;
    else
        return "text";
}

}  // namespace schema_detail

// The one description of a component's fields and operations. Loading, binding by name, the
// runner's call, set and dump, and a later inspector all read it.
template <class T>
class Schema {
public:
    explicit Schema(ComponentType& type) : type_(type) {}

    template <class V>
    Schema& field(std::string name, V T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        using namespace schema_detail;
        if constexpr (is_vector<V>::value) {
            using E = typename is_vector<V>::element;
            f.kind = kind_of<E>();
            f.is_list = true;
            fill_type_details<E>(f);
            f.get = [member](const Component& c) {
                Json out = Json::array();
                for (const auto& e : static_cast<const T&>(c).*member)
                    out.push_back(dump_value(e));
                return out;
            };
            f.set = [member, index = type_.fields.size(), this_type = &type_](
                        Component& c, const Json& j, LoadContext& ctx, const std::string& ptr) {
                const FieldInfo& self = this_type->fields[index];
                if (!j.is_array()) fail(ctx, ptr, "expected a list, got " + describe_json(j));
                V& list = static_cast<T&>(c).*member;
                // Sized first so that deferred reference fix-ups hold stable element addresses.
                list.clear();
                list.resize(j.size());
                for (std::size_t k = 0; k < j.size(); ++k)
                    load_value(list[k], j[k], ctx, ptr + "/" + std::to_string(k), self);
            };
        } else {
            f.kind = kind_of<V>();
            fill_type_details<V>(f);
            f.get = [member](const Component& c) { return dump_value(static_cast<const T&>(c).*member); };
            if constexpr (std::is_same_v<V, float>)
                f.number_slot = [member](Component& c) { return &(static_cast<T&>(c).*member); };
            if constexpr (std::is_same_v<V, bool>)
                f.flag_slot = [member](Component& c) { return &(static_cast<T&>(c).*member); };
            f.set = [member, index = type_.fields.size(), this_type = &type_](
                        Component& c, const Json& j, LoadContext& ctx, const std::string& ptr) {
                load_value(static_cast<T&>(c).*member, j, ctx, ptr, this_type->fields[index]);
            };
        }
        type_.fields.push_back(std::move(f));
        return *this;
    }

    // The designer range of the field described last.
    Schema& range(double min, double max) {
        if (!type_.fields.empty()) {
            type_.fields.back().min = min;
            type_.fields.back().max = max;
        }
        return *this;
    }

    // The field described last names an audio cue: load checks it against the cue table.
    Schema& cue() {
        if (!type_.fields.empty()) type_.fields.back().names_cue = true;
        return *this;
    }

    // The field described last (a text) is one the player reads: content names it by a key of
    // the string table, {"key": "title.level1"}, or, in tests and sketches, gives it as it is.
    Schema& translatable() {
        if (type_.fields.empty() || type_.fields.back().kind != FieldKind::text ||
            type_.fields.back().is_list)
            return *this;
        FieldInfo& f = type_.fields.back();
        f.takes_key = true;
        f.set = [plain = f.set](Component& c, const Json& j, LoadContext& ctx, const std::string& ptr) {
            if (j.is_object())
                plain(c, Json(schema_detail::text_of_key(c, j, ctx, ptr)), ctx, ptr);
            else
                plain(c, j, ctx, ptr);
        };
        return *this;
    }

    template <class R, class... A>
    Schema& op(std::string name, R (T::*fn)(A...)) {
        OpInfo o;
        o.name = std::move(name);
        (o.params.push_back(schema_detail::arg_kind_name<A>()), ...);
        o.invoke = [fn](Component& c, const Json& args) {
            if (!args.is_array() || args.size() != sizeof...(A))
                throw std::invalid_argument("expected " + std::to_string(sizeof...(A)) + " argument(s)");
            invoke_with(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
        };
        type_.ops.push_back(std::move(o));
        return *this;
    }

private:
    template <class V>
    static void fill_type_details(FieldInfo& f) {
        using namespace schema_detail;
        if constexpr (std::is_enum_v<V>) f.enum_info = &enum_info<V>();
        if constexpr (kind_of<V>() == FieldKind::component_ref)
            f.ref_type = std::string(is_ref<V>::target::kTypeName);
    }

    template <class R, class... A, std::size_t... I>
    static void invoke_with(T& self, R (T::*fn)(A...), const Json& args, std::index_sequence<I...>) {
        if constexpr (std::is_same_v<R, Sequence>) {
            self.start_sequence((self.*fn)(schema_detail::arg_from_json<A>(args[I], I)...));
        } else {
            (self.*fn)(schema_detail::arg_from_json<A>(args[I], I)...);
        }
    }

    ComponentType& type_;
};

template <class T>
void ComponentRegistry::add() {
    auto type = std::make_unique<ComponentType>();
    type->name = std::string(T::kTypeName);
    type->create = [] { return std::make_unique<T>(); };
    if constexpr (requires { T::i; }) {
        type->live_instance = []() -> Component* {
            if constexpr (requires { T::i.get(); })
                return T::i.get();
            else
                return T::i;
        };
    }
    Schema<T> schema(*type);
    T::describe(schema);
    for (auto& existing : types_)
        if (existing->name == type->name) {
            existing = std::move(type);
            return;
        }
    types_.push_back(std::move(type));
}

}  // namespace vezu
