/*
 * Walks, turns and sidesteps an object from the two input axes, once per fixed step. on_start()
 * looks up the mover and the character; on_fixed_step() then builds move_dir from the walk, the
 * fall and a running sidestep and hands it to the mover in one move. Sidestep() works on that same
 * move_dir, so it must run after the walk is set and before the move. The animator and the
 * footstep cue follow the resulting flags.
 */
#include "player/CTL_Controller.hpp"

#include <algorithm>

#include "platform/content/Schema.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/World.hpp"
#include "player/MGR_Character.hpp"

namespace vezu {

namespace {
// A sidestep ends once its progress, raised by 2 a step, reaches this: 8 steps.
constexpr int kSidestepEnd = 15;
}  // namespace

// Running state such as move_dir, rotation and step_dir is not registered here.
void CTL_Controller::describe(Schema<CTL_Controller>& s) {
    s.field("speed", &CTL_Controller::speed)
        .field("reverseratio", &CTL_Controller::reverseratio)
        .field("rotationSmooth", &CTL_Controller::rotationSmooth)
        .field("gravity", &CTL_Controller::gravity)
        .field("animator", &CTL_Controller::animator)
        .field("bool_move", &CTL_Controller::bool_move)
        .field("bool_rotate", &CTL_Controller::bool_rotate)
        .field("bool_flip", &CTL_Controller::bool_flip)
        .field("bool_lock", &CTL_Controller::bool_lock)
        .field("target", &CTL_Controller::target)
        .field("bool_sidestep_left", &CTL_Controller::bool_sidestep_left)
        .field("bool_sidestep_right", &CTL_Controller::bool_sidestep_right)
        .field("bool_sidestep", &CTL_Controller::bool_sidestep)
        .op("do_Sidewas", &CTL_Controller::do_Sidewas);
}

// Either lookup may find nothing; on_fixed_step tests both before use and reports what is missing.
void CTL_Controller::on_start() {
    controller = object().get<CharacterMover>();
    character = object().get<MGR_Character>();
    if (!animator) report_once("no animator set; the movement parameters are not written");
}

float CTL_Controller::axis(const std::string& name) {
    if (Input* input = world().service<Input>()) return input->axis(name);
    report_once("no input facility; the axes read 0");
    return 0.0f;
}

// The text itself is the key, so a condition that holds on every fixed step is logged once per
// component.
void CTL_Controller::report_once(const std::string& what) {
    if (std::find(reported_.begin(), reported_.end(), what) != reported_.end()) return;
    reported_.push_back(what);
    log().line("CTL_Controller: \"" + object().path() + "\": " + what);
}

void CTL_Controller::on_fixed_step() {
    const float dt = static_cast<float>(clock().fixed_delta_time());
    if (!character) report_once("no MGR_Character on the object; the heroine does not move");

    // While canDo is false this whole block is skipped: no fall, no turn, a sidestep pauses
    // midway, and bool_move keeps its last value.
    if (character && character->canDo) {
        // Walk along the body's own forward axis, slower backward.
        const float v = axis(verticalAxis);
        move_dir = glm::vec3(0.0f, 0.0f, v);
        if (v == 0.0f) {
            bool_move = false;
            if (animator) animator->set_bool("Bool_Moving", false);
        } else {
            bool_move = true;
            if (animator) {
                animator->set_bool("Bool_Moving", true);
                // With speed 4 and reverseratio 0.5, v = 0.5 gives 2 and v = -0.5 gives -1, the
                // same signed pace the body moves at.
                animator->set_float("Speed_Move", v > 0.0f ? v * speed : reverseratio * (v * speed));
            }
        }
        const float s = v > 0.0f ? speed : speed * reverseratio;
        move_dir *= s;

        // Rebuilt every step, so the fall speed stays constant.
        move_dir = object().place().transform_direction(move_dir);
        // Subtracted after the turn into world space, so the fall points straight down whichever
        // way the body is tilted.
        move_dir.y -= gravity;

        // Left wins if both are requested; right then starts once left has cleared its flag.
        // Turning is left out during a sidestep, which keeps its direction straight.
        if (bool_sidestep_left) {
            Sidestep(bool_sidestep_left, -1.0f, &MGR_Character::State_SlideLeft);
        } else if (bool_sidestep_right) {
            Sidestep(bool_sidestep_right, 1.0f, &MGR_Character::State_SlideRight);
        } else {
            const float h = axis(horizontalAxis);
            rotation = rotation + h * rotationSmooth * dt;
            // Sets the whole orientation from the stored heading, so a turn made elsewhere is
            // overwritten and pitch and roll return to 0.
            object().place().set_euler_angles(glm::vec3(0.0f, rotation, 0.0f));
        }

        if (controller)
            controller->move(move_dir * dt);
        else
            report_once("no CharacterMover on the object; the heroine does not move");

        // Read apart from the turning above, so the rotation parameters follow the axis even
        // during a sidestep.
        const float h = axis(horizontalAxis);
        if (h == 0.0f) {
            bool_rotate = false;
            if (animator) animator->set_bool("Bool_Rotating", false);
        } else {
            bool_rotate = true;
            if (animator) {
                animator->set_bool("Bool_Rotating", true);
                animator->set_float("Speed_Rotate", h);
            }
        }
    }

    // The footstep cue follows the walk even while she is held.
    if (bool_move && !bool_sound) {
        // The flag makes the repeat start once per walk instead of once per step.
        bool_sound = true;
        repeat(&CTL_Controller::Footsteps, 0.15, 0.37);
    } else if (!bool_move && bool_sound) {
        bool_sound = false;
        cancel_repeat(&CTL_Controller::Footsteps);
    }
}

// The push grows 2, 4, up to 16, adding up to 72; at a step of 0.02 s that is 1.44 units asked of
// the mover. bool_step lets the slide start on the first step only.
void CTL_Controller::Sidestep(bool& request, float sign, void (MGR_Character::*slide)()) {
    if (!bool_step) {
        bool_step = true;
        if (MGR_Character::i)
            (MGR_Character::i.get()->*slide)();
        else
            report_once("no live MGR_Character to play the slide");
    }
    step_dir += 2;
    move_dir.x += sign * static_cast<float>(step_dir);
    // Turned once more by the heading: the walk's part of the vector is turned twice.
    move_dir = object().place().transform_direction(move_dir);
    // 14 is still below 15, so the eighth step, at 16, ends it. Clearing the request through the
    // reference stops the caller from starting over.
    if (step_dir >= kSidestepEnd) {
        bool_step = false;
        step_dir = 0;
        request = false;
    }
}

void CTL_Controller::Footsteps() {
    audio().play("sfx_footstep_vezu");
}

// Shifts the object by 5 in one go, without the mover or the stepwise sidestep.
void CTL_Controller::do_Sidewas() {
    object().place().translate(glm::vec3(5.0f, 0.0f, 0.0f));
}

}  // namespace vezu
