/*
 * Writes the state of the world as readable JSON. dump_world gathers clock, scene, store and
 * objects into a tree, reading component fields through the getters in the registry, and dump_text
 * lays that tree out as indented text. Floats are shortened on the way in, so the text shows the
 * short number and not the digits a float gains when widened to double.
 */
#include "app/Dump.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/content/Schema.hpp"
#include "platform/scene/Place.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu::app {

namespace {

// The shortest decimal that reads back as the same float, for values that are floats; a value
// that needs a double's digits keeps them.
double tidy(double d) {
    if (d == 0.0) return 0.0;  // no "-0.0"
    const float f = static_cast<float>(d);
    // A double that does not survive the trip through float needs its own digits and is returned
    // unchanged, as are infinities and NaN.
    if (!std::isfinite(d) || static_cast<double>(f) != d) return d;
    char text[32];
    // Nine significant digits are enough to identify any float, so the loop finds a match. The
    // float 0.1 widens to 0.10000000149..., but one digit already reads back as the same float and
    // gives 0.1.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(text, nullptr) == f) return std::strtod(text, nullptr);
    }
    return d;
}

void tidy_all(DumpJson& j) {
    // Works in place and goes down through arrays and objects; integers, strings and booleans stay
    // untouched.
    if (j.is_number_float()) {
        j = tidy(j.get<double>());
    } else if (j.is_structured()) {
        for (auto& e : j)
            tidy_all(e);
    }
}

DumpJson vec(const glm::vec3& v) {
    return DumpJson::array({tidy(v.x), tidy(v.y), tidy(v.z)});
}

// Euler angles come back in [0, 360); a turn of 0 that reads 359.99997 shows as 0.
DumpJson angles(const glm::vec3& v) {
    DumpJson out = DumpJson::array();
    for (int k = 0; k < 3; ++k) {
        // Rounding to four decimals comes before the wrap: 359.99997 first becomes 360 and then 0,
        // while 359.9999 stays as it is.
        double a = std::round(static_cast<double>(v[k]) * 1e4) / 1e4;
        if (a >= 360.0) a -= 360.0;
        out.push_back(tidy(a));
    }
    return out;
}

DumpJson dump_object(const SceneObject& o, const ComponentRegistry& registry) {
    DumpJson obj = DumpJson::object();
    obj["obj"] = o.path();
    obj["id"] = o.id();
    obj["tag"] = o.tag();
    obj["layer"] = o.layer();
    obj["active"] = o.active_self();
    obj["position"] = vec(o.place().position());
    obj["rotation"] = angles(o.place().euler_angles());
    // Where QA finds the element on screen: pixels from the bottom left, as the canvas lays it out.
    if (o.get<UiRect>() != nullptr) {
        // An element without a screen rectangle gets null, which sets it apart from an object with
        // no UiRect, where the key is absent.
        if (const auto r = UiRect::screen_rect_of(o))
            obj["rect"] =
                DumpJson::array({tidy(r->min.x), tidy(r->min.y), tidy(r->size().x), tidy(r->size().y)});
        else
            obj["rect"] = nullptr;
    }
    DumpJson components = DumpJson::array();
    for (const auto& c : o.components()) {
        if (!c->alive()) continue;
        DumpJson comp = DumpJson::object();
        comp["type"] = std::string(c->type_name());
        comp["enabled"] = c->is_enabled();
        DumpJson fields = DumpJson::object();
        // A component whose type is not registered is still listed, with empty fields.
        if (const ComponentType* type = registry.find(c->type_name())) {
            for (const auto& f : type->fields) {
                // A field without a getter is left out, unlike one whose getter throws.
                if (!f.get) continue;
                DumpJson value;
                try {
                    value = DumpJson(f.get(*c));
                } catch (const std::exception&) {
                    value = nullptr;  // a field that cannot be read shows as null, never stops the dump
                }
                tidy_all(value);
                fields[f.name] = std::move(value);
            }
        }
        comp["fields"] = std::move(fields);
        components.push_back(std::move(comp));
    }
    obj["components"] = std::move(components);
    return obj;
}

}  // namespace

DumpJson dump_world(World& world, const ComponentRegistry& registry) {
    DumpJson out = DumpJson::object();
    out["f"] = world.clock().frame();
    // As the trace stamps it.
    out["t"] = std::round(world.clock().time() * 1e6) / 1e6;
    out["scene"] = {{"index", world.scenes().active_index()}, {"name", world.scenes().active_name()}};
    DumpJson store = DumpJson::object();
    // Integers and floats keep their own JSON type, so a stored float of 1 reads 1.0 and an
    // integer reads 1.
    for (const auto& e : world.store().entries()) {
        if (e.is_float)
            store[e.key] = tidy(e.float_value);
        else
            store[e.key] = e.int_value;
    }
    out["store"] = std::move(store);

    DumpJson objects = DumpJson::array();
    // Depth first, children in order; a stack instead of recursion for deep trees.
    std::vector<const SceneObject*> stack;
    // Pushed in reverse because the stack hands back the last one first: with roots A and B, A
    // comes out first, and its children are on top of B.
    const auto& roots = world.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        // Children are pushed only after this check, so a destroyed object takes its whole subtree
        // out of the dump. Inactive objects stay in.
        if (o->is_destroyed()) continue;
        objects.push_back(dump_object(*o, registry));
        const auto& children = o->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    out["objects"] = std::move(objects);
    return out;
}

namespace {

// Indented JSON with lists of plain values on one line, so that a vector reads [1.0, 2.0, 3.0].
void write(const DumpJson& j, int depth, std::string& out) {
    auto scalar = [](const DumpJson& v) {
        // Invalid UTF-8 is replaced; the default handler would throw and lose the whole dump.
        return v.dump(-1, ' ', false, DumpJson::error_handler_t::replace);
    };
    // Members sit one level deeper than their brackets: at depth 0 they are indented by two spaces
    // and the closing bracket by none.
    const std::string pad(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string close_pad(static_cast<std::size_t>(depth) * 2, ' ');
    if (j.is_object()) {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            // The key goes through the same path as a value, which gives it quotes and escapes.
            out += pad + scalar(DumpJson(it.key())) + ": ";
            write(it.value(), depth + 1, out);
        }
        out += "\n" + close_pad + "}";
    } else if (j.is_array()) {
        // An empty array counts as flat too and prints as []. One nested array or object is enough
        // to put each element on its own line.
        const bool flat =
            std::none_of(j.begin(), j.end(), [](const DumpJson& e) { return e.is_structured(); });
        if (flat) {
            out += "[";
            for (std::size_t k = 0; k < j.size(); ++k)
                out += (k ? ", " : "") + scalar(j[k]);
            out += "]";
            return;
        }
        out += "[\n";
        for (std::size_t k = 0; k < j.size(); ++k) {
            if (k) out += ",\n";
            out += pad;
            write(j[k], depth + 1, out);
        }
        out += "\n" + close_pad + "]";
    } else {
        out += scalar(j);
    }
}

}  // namespace

std::string dump_text(World& world, const ComponentRegistry& registry) {
    std::string text;
    write(dump_world(world, registry), 0, text);
    text.push_back('\n');
    return text;
}

}  // namespace vezu::app
