#pragma once

#include <functional>
#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A touch button. A click (a press and a release over the button) calls the bound operation: the
// operation `op` of the component of type `component` on `target`, with `arg` when it takes one
// argument and with none when it takes none. A target destroyed since the scene was built is
// looked up again by the path it had then, so a button bound to an object that gave way to one of
// the same path kept across scene loads reaches the survivor. Then the code callback runs, then every enabled
// ClickHandler on the button's object.
//
// A button takes clicks while it is enabled, on an active object, interactable, and no enabled
// panel group on or above its object is non-interactable. Switched off for clicks it stays visible
// and still catches the touch, so nothing behind it gets it either.
class Button : public Component {
    VEZU_COMPONENT(Button)
public:
    // Click handling.
    bool interactable = true;
    Ref<SceneObject> target;
    std::string component;
    std::string op;
    int arg = 0;

    // Looks: tints multiplied into the Image on the same object. Pressed is while a finger holds
    // the button; disabled is while it takes no clicks (it also fades by `disabled_opacity`).
    glm::vec3 normal_tint{1.0f};
    glm::vec3 pressed_tint{0.7f};
    glm::vec3 disabled_tint{0.6f};
    float disabled_opacity = 0.5f;

    static void describe(Schema<Button>& s);
    // Checks that the type and its operation exist, that the operation takes no argument or one
    // integer or enumeration, and that the target carries the component.
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Traces a `button` event.
    void set_interactable(bool on);
    bool takes_clicks() const;

    // For code-built interfaces; replaces any earlier callback.
    void set_on_click(std::function<void(int count)> fn) { on_click_ = std::move(fn); }

    // One click with its count, as the canvas delivers it; does not check takes_clicks().
    void deliver_click(int count);

private:
    void call_bound_operation();
    void note(const std::string& what) const;

    std::function<void(int)> on_click_;
    // Where the target lay when the scene was built: a target that gave way after the build (a
    // manager's copy that removes itself for the one kept across scene loads) is found again there.
    std::string target_path_;
};

}  // namespace vezu
