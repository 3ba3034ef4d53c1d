#include "platform/PlatformComponents.hpp"

#include "platform/anim/AnimationController.hpp"
#include "platform/anim/AnimationSystem.hpp"
#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/anim/ClipSystem.hpp"
#include "platform/anim/ControllerLibrary.hpp"
#include "platform/anim/CutscenePlayer.hpp"
#include "platform/anim/CutsceneSystem.hpp"
#include "platform/anim/TimelineLibrary.hpp"
#include "platform/camera/Camera.hpp"
#include "platform/camera/CameraView.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/debug/Overlay.hpp"
#include "platform/io/Browser.hpp"
#include "platform/io/Input.hpp"
#include "platform/kit/OrbitCamera.hpp"
#include "platform/kit/TagTracker.hpp"
#include "platform/kit/Turner.hpp"
#include "platform/kit/Walker.hpp"
#include "platform/look/Light.hpp"
#include "platform/look/Shape.hpp"
#include "platform/look/Sky.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavCensus.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "platform/physics/CharacterMover.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/GridLayout.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/Text.hpp"
#include "platform/ui/UiFit.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

// Each facility adds its line here.
void register_platform_components(ComponentRegistry& registry) {
    registry.add<ClipPlayer>();
    registry.add<AnimationController>();
    registry.add<CutscenePlayer>();
    registry.add<Walker>();
    registry.add<Turner>();
    registry.add<OrbitCamera>();
    registry.add<TagTracker>();
    registry.add<NavSurface>();
    registry.add<NavAgent>();
    registry.add<Canvas>();
    registry.add<UiRect>();
    registry.add<UiFit>();
    registry.add<PanelGroup>();
    registry.add<Button>();
    registry.add<Slider>();
    registry.add<Text>();
    registry.add<Image>();
    registry.add<GridLayout>();
    registry.add<Joystick>();
    registry.add<Camera>();
    registry.add<CameraView>();
    registry.add<PhysicsBody>();
    registry.add<TriggerVolume>();
    registry.add<CharacterMover>();
    registry.add<Shape>();
    registry.add<Light>();
    registry.add<Sky>();
}

void install_platform_services(World& world) {
    // Once per world: its step runs after the behaviours' fixed steps, its events right after it.
    if (world.service<Physics>() == nullptr) world.emplace_service<Physics>(world);
    // First in the animation stage: the crowd moves before controllers send "would move", so the
    // enemies' on_would_move reads this frame's next position.
    if (world.service<NavMesh>() == nullptr) {
        NavMesh& nav = NavMesh::install(world);
        // The crowd is sized from the agents that scenes and templates hold, counted as they are
        // checked.
        if (auto* content = world.service<ContentLibrary>())
            content->add_scratch_setup([&nav](World& scratch) {
                if (auto* census = scratch.service<NavCensus>())
                    census->start_over();
                else
                    scratch.emplace_service<NavCensus>(nav.crowd());
            });
    }
    // Animation controllers come first in the animation stage, before clips and cutscenes.
    if (world.service<ControllerLibrary>() == nullptr) {
        world.emplace_service<ControllerLibrary>();
        world.emplace_service<AnimationSystem>(world);
    }
    // Once per world: a second clip system would advance every clip twice.
    if (world.service<ClipLibrary>() == nullptr) {
        auto& clips = world.emplace_service<ClipLibrary>();
        world.emplace_service<ClipSystem>(world);
        auto& controllers = *world.service<ControllerLibrary>();
        controllers.set_clips(&clips);
        if (auto* content = world.service<ContentLibrary>()) {
            // Clips are read before controllers, whose states name clips.
            clips.set_registry(&content->registry());
            content->add_folder_loader(
                "clips", [&clips](const std::string& file, const Json& json) { clips.add_file(file, json); },
                &clips);
            // Clip players check their clip names against a copy while content is checked.
            content->add_scratch_setup([&clips](World& scratch) {
                if (scratch.service<ClipLibrary>() == nullptr) scratch.emplace_service<ClipLibrary>(clips);
            });
            controllers.set_registry(&content->registry());
            content->add_folder_loader(
                "controllers",
                [&controllers](const std::string& file, const Json& json) {
                    controllers.add_file(file, json);
                },
                &controllers);
            // Components check their controller's name against a copy while content is checked.
            content->add_scratch_setup([&controllers](World& scratch) {
                if (scratch.service<ControllerLibrary>() == nullptr)
                    scratch.emplace_service<ControllerLibrary>(controllers);
            });
        }
    }
    // After the clip players: a timeline's clip starts are checked against the clips read before it.
    if (world.service<TimelineLibrary>() == nullptr) {
        auto& timelines = world.emplace_service<TimelineLibrary>();
        world.emplace_service<CutsceneSystem>(world);
        timelines.set_clips(world.service<ClipLibrary>());
        if (auto* content = world.service<ContentLibrary>()) {
            timelines.set_registry(&content->registry());
            content->add_folder_loader(
                "timelines",
                [&timelines](const std::string& file, const Json& json) { timelines.add_file(file, json); },
                &timelines);
            content->add_scratch_setup([&timelines](World& scratch) {
                if (scratch.service<TimelineLibrary>() == nullptr)
                    scratch.emplace_service<TimelineLibrary>(timelines);
            });
        }
    }
    // Last, so that at the animation stage the grids, the camera views and the overlay see where
    // clips and cutscenes left things; first the input the joystick writes to.
    if (world.service<CanvasSystem>() == nullptr) {
        world.emplace_service<Input>(world.clock(), world.log());
        world.emplace_service<CameraViews>(world);
        auto& canvas = world.emplace_service<CanvasSystem>(world);
        if (auto* content = world.service<ContentLibrary>()) canvas.set_registry(&content->registry());
        world.emplace_service<Overlay>();
        world.emplace_service<Browser>(world.trace(), world.log());
    }
}

}  // namespace vezu
