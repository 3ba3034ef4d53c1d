#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Schema.hpp"
#include "platform/content/ScriptStep.hpp"
#include "platform/core/Ref.hpp"
#include "platform/core/Trace.hpp"

namespace vezu {

class Component;
class SceneObject;
class World;

// What the panel asks of the frame loop: real-time pacing and the drawing toggles. None of it is
// game state: the game's own time scale is never written.
struct InspectorControls {
    bool paused = false;
    bool step_once = false;
    float pace = 1.0f;  // game frames per display frame
    bool overlay_shown = false;
    bool physics_shown = false;
    bool navmesh_shown = false;
};

// The developer panel (F2): the object tree, the selected object's described fields, editable
// live; the last trace events; the clock; the level director's stage and every described state.
// It only reads the world, except through edit_field when a person changes a value.
class Inspector {
public:
    static constexpr std::size_t kTraceKept = 200;
    // A successful edit, for the session's recording: a `set` step, its time not yet stamped.
    using EditListener = std::function<void(ScriptStep step)>;

    Inspector(World& world, const ComponentRegistry& registry) : world_(world), registry_(registry) {}

    bool shown() const { return shown_; }
    void set_shown(bool on);
    void on_edit(EditListener listener) { on_edit_ = std::move(listener); }

    // The events the frame just wrote (only taken while shown).
    void take_events(const std::vector<TraceFields>& events);
    // The panel's ImGui calls, between DevUi::begin_frame and end_frame.
    void draw(InspectorControls& controls);

private:
    void draw_clock(InspectorControls& controls);
    void draw_tree(SceneObject& object);
    void draw_selected();
    void draw_component(Component& component, int index);
    void draw_field(Component& component, const FieldInfo& field, const std::string& key);
    void draw_json_field(Component& component, const FieldInfo& field, const Json& value,
                         const std::string& key);
    void draw_value_field(Component& component, const FieldInfo& field, const Json& value,
                          const std::string& key);
    void draw_enum_field(Component& component, const FieldInfo& field, const Json& value,
                         const std::string& key);
    void draw_trace();
    void draw_game_state();
    void edit(Component& component, const FieldInfo& field, const Json& value, const std::string& key);
    std::string& draft_for(const std::string& key, const std::string& value);
    void note_typing(const std::string& key);

    World& world_;
    const ComponentRegistry& registry_;
    bool shown_ = false;
    EditListener on_edit_;
    Ref<SceneObject> selected_;
    std::deque<TraceFields> events_;
    std::string stage_ = "(none seen since the panel opened)";
    char filter_[128] = "";
    // Text fields being typed into, by field key, until Enter commits them.
    std::map<std::string, std::string> drafts_;
    std::string typing_;
    std::map<std::string, std::string> refusals_;  // the last refusal by field key
};

}  // namespace vezu
