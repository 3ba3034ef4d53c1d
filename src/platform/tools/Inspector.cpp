/*
 * Draws the inspector window and turns what is typed or clicked in it into edits of live
 * components. The widgets are rebuilt from the world at each draw, so only the selection, text
 * drafts, refusals, filter and trace events are kept between draws. Changed field values go
 * through edit, which hands them to edit_field and keeps the reason when one is refused. Trace
 * events come in separately through take_events. draw has to run inside an ImGui frame.
 */
#include "platform/tools/Inspector.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "platform/content/FieldEdit.hpp"
#include "platform/debug/DebugColours.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

const ImVec4 kRefusal{1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 kDim{0.6f, 0.6f, 0.6f, 1.0f};

// A missing key or a value that is no string gives "": get<std::string> would throw on a number,
// for example.
std::string text_of(const TraceFields& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

// ---- Inspector

void Inspector::set_shown(bool on) {
    shown_ = on;
}

void Inspector::take_events(const std::vector<TraceFields>& events) {
    for (const TraceFields& e : events) {
        const std::string ev = text_of(e, "ev");
        // Kept apart from the queue, so the stage is still known after its event has been dropped.
        if (ev == "stage") stage_ = text_of(e, "stage");
        events_.push_back(e);
        // The oldest event goes as soon as there is one too many, so the queue never holds more
        // than kTraceKept.
        if (events_.size() > kTraceKept) events_.pop_front();
    }
}

// The controls go both ways: the widgets show what the caller put in and write the user's choice
// back, and the caller applies it after the call.
void Inspector::draw(InspectorControls& controls) {
    // Place and size apply only the first time the window appears; after that, where the user
    // moves it stands.
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({520, 640}, ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Inspector (F2)", &open)) {
        draw_clock(controls);
        if (ImGui::CollapsingHeader("Objects", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::BeginChild("tree", {0, 150}, true);
            for (SceneObject* root : world_.roots())
                if (root != nullptr && !root->is_destroyed()) draw_tree(*root);
            ImGui::EndChild();
        }
        if (ImGui::CollapsingHeader("Director and enemies")) draw_game_state();
        if (ImGui::CollapsingHeader("Selected", ImGuiTreeNodeFlags_DefaultOpen)) draw_selected();
        if (ImGui::CollapsingHeader("Trace")) draw_trace();
        if (ImGui::CollapsingHeader("Draw")) {
            ImGui::Checkbox("enemy overlay (F1)", &controls.overlay_shown);
            ImGui::Checkbox("physics volumes", &controls.physics_shown);
            ImGui::Checkbox("navigation mesh", &controls.navmesh_shown);
            // The key to the drawn colours, in those colours.
            auto key = [](const glm::vec4& c, const char* what) {
                ImGui::TextColored({c.x, c.y, c.z, 1.0f}, "%s", what);
            };
            if (controls.physics_shown) {
                key(debug_colour::solid, "  grey: solids that stand still (floor, walls)");
                key(debug_colour::body, "  magenta: bodies (characters, what moves)");
                key(debug_colour::trigger, "  lime: triggers (they only sense)");
            }
            if (controls.navmesh_shown) key(debug_colour::nav_edge, "  blue: where agents can walk");
        }
    }
    // Begin returns false for a collapsed window, yet End must still be called, so it stands
    // outside the if.
    ImGui::End();
    if (!open) set_shown(false);
}

void Inspector::draw_clock(InspectorControls& controls) {
    const Clock& clock = world_.clock();
    ImGui::Text("frame %lld   game time %.3f s   time scale %.2f", clock.frame(), clock.time(),
                clock.time_scale());
    ImGui::Checkbox("pause (P)", &controls.paused);
    ImGui::SameLine();
    if (ImGui::Button("step one frame")) {
        // A step also asks for the pause, so pressing the button while the game runs stops it and
        // then steps. DevPanel sets the pause before it asks for the step.
        controls.paused = true;
        controls.step_once = true;
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150);
    // Ctrl+click on a slider lets a number be typed past its ends; DevPanel::pace clamps to the
    // same 0.05 to 4 when the value is used.
    ImGui::SliderFloat("pace", &controls.pace, 0.05f, 4.0f, "%.2f x real time");
}

// Draws one row and, while it is open, calls itself for the children, so closed branches are not
// walked.
void Inspector::draw_tree(SceneObject& object) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (object.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.get() == &object) flags |= ImGuiTreeNodeFlags_Selected;
    if (!object.active()) ImGui::PushStyleColor(ImGuiCol_Text, kDim);
    // The node's identity is the object's id, not its label: siblings of one name stay apart, and
    // a row stays open when its text changes. Dimming follows active(), "(off)" follows
    // active_self(): a dim row without "(off)" is switched off by something above it.
    const bool open = ImGui::TreeNodeEx(
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(object.id())), flags, "%s  [%s] layer %d%s",
        object.name().c_str(), object.tag().c_str(), object.layer(), object.active_self() ? "" : "  (off)");
    // Popped before the children are drawn, so each row chooses its own colour.
    if (!object.active()) ImGui::PopStyleColor();
    // A click on the arrow only opens or closes the row; a click elsewhere on it selects the
    // object.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_.reset(&object);
    if (open) {
        for (SceneObject* child : object.children())
            if (child != nullptr && !child->is_destroyed()) draw_tree(*child);
        ImGui::TreePop();
    }
}

void Inspector::draw_selected() {
    // The selection outlives the draw that made it while the object may be destroyed in between,
    // so it is looked up and checked at each draw.
    SceneObject* o = selected_.get();
    if (o == nullptr || o->is_destroyed()) {
        ImGui::TextColored(kDim, "pick an object in the tree");
        return;
    }
    ImGui::Text("%s  (id %llu)", o->path().c_str(), static_cast<unsigned long long>(o->id()));
    ImGui::Text(
        "tag %s   layer %d   %s", o->tag().c_str(), o->layer(),
        o->active() ? "active" : (o->active_self() ? "active, under an inactive parent" : "inactive"));
    // Counts only the live components drawn. The number separates their widgets and starts the key
    // of their drafts and refusals: field "speed" of the third one has the key "2/speed".
    int index = 0;
    for (const auto& c : o->components())
        if (c && c->alive()) draw_component(*c, index++);
    if (index == 0) ImGui::TextColored(kDim, "no components");
}

void Inspector::draw_component(Component& component, int index) {
    const std::string type_name(component.type_name());
    // Two components of one type have the same title; the index keeps their widgets from sharing
    // one ImGui identity.
    ImGui::PushID(index);
    const std::string title = type_name + (component.is_enabled() ? "" : "  (disabled)");
    if (ImGui::TreeNodeEx(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        // A type the registry does not know gives null: the component is still listed, with a note
        // in place of fields.
        const ComponentType* type = registry_.find(type_name);
        if (type == nullptr || type->fields.empty()) ImGui::TextColored(kDim, "no described fields");
        if (type != nullptr)
            for (const FieldInfo& field : type->fields)
                draw_field(component, field, std::to_string(index) + "/" + field.name);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

// Reads the field afresh, draws the widget that fits its kind, then adds the tooltip and the last
// refusal. A field without a getter is left out. The key names this field in drafts_, refusals_
// and typing_.
void Inspector::draw_field(Component& component, const FieldInfo& field, const std::string& key) {
    if (!field.get) return;
    const Json value = field.get(component);
    ImGui::PushID(field.name.c_str());
    if (field.is_list || field.kind == FieldKind::place)
        draw_json_field(component, field, value, key);
    else
        draw_value_field(component, field, value, key);
    const bool ranged = field.min && field.max;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "%s%s", field.kind_name().c_str(),
            ranged ? (" " + Json(*field.min).dump() + ".." + Json(*field.max).dump()).c_str() : "");
    // The refusal stays under the field until an edit of that field is accepted.
    if (auto it = refusals_.find(key); it != refusals_.end())
        ImGui::TextColored(kRefusal, "%s", it->second.c_str());
    ImGui::PopID();
}

// Lists and places as the JSON a content file would hold; Enter writes it.
void Inspector::draw_json_field(Component& component, const FieldInfo& field, const Json& value,
                                const std::string& key) {
    const char* label = field.name.c_str();
    // The count shown is the array's length, or 1 for a value that is no array.
    const bool open = ImGui::TreeNode(label, "%s  (%s, %zu)", label, field.kind_name().c_str(),
                                      value.is_array() ? value.size() : std::size_t{1});
    if (!open) return;
    if (value.is_array())
        for (std::size_t k = 0; k < value.size(); ++k)
            ImGui::BulletText("%zu: %s", k, value[k].dump().c_str());
    std::string& draft = draft_for(key, value.dump());
    const bool entered = ImGui::InputText("json", &draft, ImGuiInputTextFlags_EnterReturnsTrue);
    // Has to follow the InputText directly, since it asks about the last widget drawn.
    note_typing(key);
    if (entered) {
        // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw,
        // and is refused here before it reaches edit.
        const Json parsed = Json::parse(draft, nullptr, false);
        if (parsed.is_discarded())
            refusals_[key] = "inspector: /value: not JSON: " + draft;
        else
            edit(component, field, parsed, key);
    }
    ImGui::TreePop();
}

// One value by its kind: sliders for ranged numbers, a box, a list of an enum's names, a text.
void Inspector::draw_value_field(Component& component, const FieldInfo& field, const Json& value,
                                 const std::string& key) {
    const char* label = field.name.c_str();
    const bool ranged = field.min && field.max;
    switch (field.kind) {
        case FieldKind::integer: {
            // A value that is not of the expected type shows as 0 here, and as an unticked box or
            // an empty text below, since get would throw on it.
            int v = value.is_number() ? value.get<int>() : 0;
            // A slider edits at each change while it is dragged, so one drag can call on_edit_
            // many times; the plain box waits for Enter.
            const bool changed =
                ranged
                    ? ImGui::SliderInt(label, &v, static_cast<int>(*field.min), static_cast<int>(*field.max))
                    : ImGui::InputInt(label, &v, 1, 10, ImGuiInputTextFlags_EnterReturnsTrue);
            if (changed) edit(component, field, v, key);
            return;
        }
        case FieldKind::number: {
            float v = value.is_number() ? value.get<float>() : 0.0f;
            const bool changed = ranged ? ImGui::SliderFloat(label, &v, static_cast<float>(*field.min),
                                                             static_cast<float>(*field.max))
                                        : ImGui::InputFloat(label, &v, 0.0f, 0.0f, "%.4g",
                                                            ImGuiInputTextFlags_EnterReturnsTrue);
            if (changed) edit(component, field, v, key);
            return;
        }
        case FieldKind::flag: {
            bool v = value.is_boolean() && value.get<bool>();
            if (ImGui::Checkbox(label, &v)) edit(component, field, v, key);
            return;
        }
        case FieldKind::enumeration:
            draw_enum_field(component, field, value, key);
            return;
        case FieldKind::vec3: {
            float v[3] = {0, 0, 0};
            // Elements the array lacks stay 0: [1, 2] shows as 1, 2, 0.
            for (int k = 0; k < 3 && value.is_array() && k < static_cast<int>(value.size()); ++k)
                v[k] = value[k].get<float>();
            // Enter in one of the three boxes writes the whole vector, the two untouched numbers
            // included.
            if (ImGui::InputFloat3(label, v, "%.3f", ImGuiInputTextFlags_EnterReturnsTrue))
                edit(component, field, Json::array({v[0], v[1], v[2]}), key);
            return;
        }
        case FieldKind::text:
        case FieldKind::object_ref:
        case FieldKind::component_ref:
        case FieldKind::template_ref:
        case FieldKind::place: {
            // Texts, and references as paths ("" writes null).
            const std::string shown = value.is_string() ? value.get<std::string>() : "";
            std::string& draft = draft_for(key, shown);
            const bool entered = ImGui::InputText(label, &draft, ImGuiInputTextFlags_EnterReturnsTrue);
            note_typing(key);
            if (entered) {
                // Only a reference turns an empty box into null; a text field gets the empty
                // string itself.
                const bool is_ref = field.kind != FieldKind::text;
                edit(component, field, is_ref && draft.empty() ? Json() : Json(draft), key);
            }
            return;
        }
    }
}

void Inspector::draw_enum_field(Component& component, const FieldInfo& field, const Json& value,
                                const std::string& key) {
    const char* label = field.name.c_str();
    // A value that is no string is shown as its JSON, so the user still sees what the field holds.
    const std::string current = value.is_string() ? value.get<std::string>() : value.dump();
    // Without the list of names there is nothing to choose from: the value is shown read-only.
    if (field.enum_info == nullptr) {
        ImGui::Text("%s: %s", label, current.c_str());
        return;
    }
    if (!ImGui::BeginCombo(label, current.c_str())) return;
    for (const EnumEntry& entry : field.enum_info->entries) {
        const std::string name(entry.name);
        if (ImGui::Selectable(name.c_str(), name == current)) edit(component, field, name, key);
    }
    ImGui::EndCombo();
}

// Gives the text box its buffer. Once typing ends, the draft is overwritten from the field at the
// next draw: after a refused entry the box goes back to the field's real value, while the reason
// stays below it.
std::string& Inspector::draft_for(const std::string& key, const std::string& value) {
    // While someone types, the text is theirs; otherwise it follows the field.
    std::string& draft = drafts_[key];
    if (typing_ != key) draft = value;
    return draft;
}

// Each text box calls this at every draw, so a box may clear typing_ only when the key is its own;
// otherwise an idle box would wipe the mark of the one in use, and its draft would be overwritten
// in mid-word.
void Inspector::note_typing(const std::string& key) {
    if (ImGui::IsItemActive())
        typing_ = key;
    else if (typing_ == key)
        typing_.clear();
}

void Inspector::edit(Component& component, const FieldInfo& field, const Json& value,
                     const std::string& key) {
    // An empty answer means the edit was accepted; otherwise it is the reason to show under the
    // field.
    const std::string refused = edit_field(world_, registry_, component, field.name, value);
    if (!refused.empty()) {
        refusals_[key] = refused;
        return;
    }
    refusals_.erase(key);
    // Only accepted edits are passed on, as a step that names the object's path, the component's
    // type, the field and the value.
    if (on_edit_)
        on_edit_(ScriptStep::set_of(component.object().path(), std::string(component.type_name()), field.name,
                                    value));
}

void Inspector::draw_trace() {
    ImGui::InputText("kinds", filter_, sizeof filter_);
    ImGui::SameLine();
    ImGui::TextColored(kDim, "(e.g. state,spawn or -log)");
    // Built anew from the typed text at each draw. Commas separate the terms, a leading minus
    // excludes, and a term matches any part of the event's "ev" regardless of case: "state,spawn"
    // keeps events of either kind, "-log" keeps those without "log", and an empty filter keeps
    // everything.
    ImGuiTextFilter filter(filter_);
    ImGui::BeginChild("events", {0, 200}, true);
    for (const TraceFields& e : events_) {
        const std::string ev = text_of(e, "ev");
        if (!filter.PassFilter(ev.c_str())) continue;
        // Unformatted, so a percent sign in an event is printed and not read as a format.
        ImGui::TextUnformatted(e.dump().c_str());
    }
    // Follows new events only when the list already stands at its end; someone who scrolled up to
    // read stays where they are.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

void Inspector::draw_game_state() {
    // The stage comes from the last "stage" event given to take_events, so it only moves on while
    // events are handed in.
    ImGui::Text("level director stage: %s", stage_.c_str());
    // Every object with a described state, read through its fields as the dump shows them.
    if (ImGui::BeginTable("states", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("object");
        ImGui::TableSetupColumn("class");
        ImGui::TableSetupColumn("state");
        ImGui::TableHeadersRow();
        world_.for_each_object([&](SceneObject& o) {
            for (const auto& c : o.components()) {
                if (!c || !c->alive()) continue;
                const ComponentType* type = registry_.find(c->type_name());
                // The field name decides which rows there are: a component of whatever class is
                // listed when its type describes a readable "stateIs", and skipped otherwise.
                const FieldInfo* state = type ? type->field("stateIs") : nullptr;
                if (state == nullptr || !state->get) continue;
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // Enemies of one template share their paths: the id tells the rows apart.
                ImGui::PushID(static_cast<int>(o.id()));
                // Sets the same selection as a click in the tree; the Selected section is drawn
                // later in the window and so shows it in the same frame.
                if (ImGui::Selectable(o.path().c_str(), selected_.get() == &o)) selected_.reset(&o);
                ImGui::PopID();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(type->name.c_str());
                ImGui::TableNextColumn();
                const Json v = state->get(*c);
                // A string is shown without the quotes that dump would put around it; other values
                // appear as JSON.
                ImGui::TextUnformatted(v.is_string() ? v.get<std::string>().c_str() : v.dump().c_str());
            }
        });
        // Called only when BeginTable returned true, unlike End and EndChild, which are owed in
        // either case.
        ImGui::EndTable();
    }
}

}  // namespace vezu
