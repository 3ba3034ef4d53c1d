/*
 * Sets a group's opacity and flags and works out what the groups on and above an object add up to.
 * The operations store their values first and trace last, so one event shows the finished state.
 * The static queries share for_each_group, which climbs from the object to the root and lets a
 * callback end the climb as soon as the answer is settled.
 */
#include "platform/ui/PanelGroup.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void PanelGroup::describe(Schema<PanelGroup>& s) {
    s.field("opacity", &PanelGroup::opacity)
        .range(0, 1)
        .field("interactable", &PanelGroup::interactable)
        .field("blocks_input", &PanelGroup::blocks_input)
        .op("show_at_once", &PanelGroup::show_at_once)
        .op("hide_at_once", &PanelGroup::hide_at_once)
        .op("set_opacity", &PanelGroup::set_opacity);
}

void PanelGroup::show_at_once() {
    opacity = 1.0f;
    interactable = true;
    blocks_input = true;
    trace_group();
}

void PanelGroup::hide_at_once() {
    opacity = 0.0f;
    interactable = false;
    blocks_input = false;
    trace_group();
}

void PanelGroup::set_opacity(float value) {
    // NaN compares false with both bounds, so the clamp below would let it through into the field.
    if (std::isnan(value)) {
        world().log().line(
            fmt::format("PanelGroup \"{}\": opacity NaN refused; it stays {}", object().path(), opacity));
        return;
    }
    opacity = std::clamp(value, 0.0f, 1.0f);
    trace_group();
}

void PanelGroup::trace_group() {
    Trace& trace = world().trace();
    if (!trace.wants("group")) return;
    trace.emit("group", {{"obj", object().path()},
                         {"id", object().id()},
                         // Rounded so that 0.3f reads 0.3 and not its float neighbour.
                         {"opacity", std::round(static_cast<double>(opacity) * 1e6) / 1e6},
                         {"interactable", interactable},
                         {"blocks", blocks_input}});
}

namespace {

// Visits living, enabled groups, the object's own before its parents'. When fn returns false the
// whole climb ends, not just the current object's components.
template <class F>
void for_each_group(const SceneObject& o, F&& fn) {
    for (const SceneObject* at = &o; at != nullptr; at = at->parent())
        for (const auto& c : at->components())
            if (auto* g = dynamic_cast<const PanelGroup*>(c.get()); g && g->alive() && g->is_enabled())
                if (!fn(*g)) return;
}

}  // namespace

float PanelGroup::effective_opacity(const SceneObject& o) {
    float out = 1.0f;
    // Groups at 0.5 and 0.4 give 0.2. The callback returns true throughout, so the product takes
    // in the groups right up to the root.
    for_each_group(o, [&](const PanelGroup& g) {
        // A clip may overshoot its keys; NaN counts as invisible.
        out *= std::isnan(g.opacity) ? 0.0f : std::clamp(g.opacity, 0.0f, 1.0f);
        return true;
    });
    return out;
}

bool PanelGroup::effective_interactable(const SceneObject& o) {
    return non_interactable_above(o) == nullptr;
}

bool PanelGroup::effective_blocks_input(const SceneObject& o) {
    bool out = true;
    for_each_group(o, [&](const PanelGroup& g) {
        // An AND is settled by its first false, so the climb stops there; with no group met, the
        // initial true stands.
        out = g.blocks_input;
        return out;
    });
    return out;
}

// The result points at a component its object holds, so use it only while that group exists.
const PanelGroup* PanelGroup::non_interactable_above(const SceneObject& o) {
    const PanelGroup* found = nullptr;
    for_each_group(o, [&](const PanelGroup& g) {
        if (!g.interactable) found = &g;
        return found == nullptr;
    });
    return found;
}

}  // namespace vezu
