#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Groups a panel's elements under three properties that also govern everything below the group's
// object: opacity (multiplied down the tree), interactable and blocks_input (each ANDed down the
// tree). A group with blocks_input catches touches over its rectangle, whatever its opacity, so
// nothing behind it receives them; with blocks_input false neither it nor anything below it
// catches touches, and they pass to what lies behind. A disabled group governs nothing.
//
// The three fields are plain values read where they are needed, never cached: a clip player
// writes them directly (and traces nothing), while the operations below are for code and each
// traces a `group` event.
class PanelGroup : public Component {
    VEZU_COMPONENT(PanelGroup)
public:
    float opacity = 1.0f;
    bool interactable = true;
    bool blocks_input = true;

    static void describe(Schema<PanelGroup>& s);

    // Opacity 1, then interactable true, then blocks input true.
    void show_at_once();
    // Opacity 0, then interactable false, then blocks input false.
    void hide_at_once();
    // Clamped into 0..1; a value that is not a number is logged and changes nothing.
    void set_opacity(float value);

    // What is in force at an object: the product of the opacities (each taken within 0..1) and the
    // AND of the flags of every enabled group on it and above it. An object under no group is fully
    // opaque, interactable and blocking.
    static float effective_opacity(const SceneObject& o);
    static bool effective_interactable(const SceneObject& o);
    static bool effective_blocks_input(const SceneObject& o);
    // The nearest enabled group on or above the object that is not interactable, or nullptr.
    static const PanelGroup* non_interactable_above(const SceneObject& o);

private:
    void trace_group();
};

}  // namespace vezu
