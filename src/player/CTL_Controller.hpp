#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/anim/AnimationController.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/CharacterMover.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class MGR_Character;

// Moves the heroine from the joystick: walks along her heading (slower backward), turns her about
// the vertical axis, applies a constant fall speed and runs the sideways slide of a sidestep, all
// in the fixed step and only while her fighter may act. Keeps the footstep cue going while she
// walks, whatever the fighter does.
class CTL_Controller : public Behaviour {
    VEZU_COMPONENT(CTL_Controller)
public:
    // Handed over by the fighter at start (its stat_speed).
    float speed = 8.0f;
    float reverseratio = 0.5f;
    float rotationSmooth = 0.0f;
    float gravity = 0.0f;
    Ref<AnimationController> animator;
    bool bool_move = false;
    bool bool_rotate = false;
    bool bool_flip = false;
    bool bool_lock = false;
    Ref<SceneObject> target;
    bool bool_sidestep_left = false;
    bool bool_sidestep_right = false;
    bool bool_sidestep = false;

    static void describe(Schema<CTL_Controller>& s);

    // A jump of place by +5 along the world's x axis, not a motion of the mover.
    void do_Sidewas();

protected:
    void on_start() override;
    void on_fixed_step() override;

    float rotation = 0.0f;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    Ref<CharacterMover> controller;
    glm::vec3 move_dir{0.0f};
    Ref<MGR_Character> character;
    bool bool_sound = false;

private:
    void Footsteps();
    // One fixed step of the slide; `sign` -1 pushes along the body's left, +1 its right.
    void Sidestep(bool& request, float sign, void (MGR_Character::*slide)());
    float axis(const std::string& name);
    void report_once(const std::string& what);

    float rot = 0.0f;
    int step_dir = 0;
    bool bool_step = false;
    std::vector<std::string> reported_;
};

}  // namespace vezu
