#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/PlatformComponents.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/UiRect.hpp"
#include "support/Recorder.hpp"

namespace vezu::test {

// A world with the engine's facilities and one canvas "UI" at the design size 1920x1080; helpers
// place elements by their centre in canvas units from the parent's bottom left.
struct UiScene {
    World world{quiet_config()};
    CanvasSystem& canvas;
    CameraViews& views;
    Input& input;
    SceneObject& ui;

    explicit UiScene(int width = 1920, int height = 1080)
        : canvas(install(world)),
          views(*world.service<CameraViews>()),
          input(*world.service<Input>()),
          ui(world.spawn_object("UI")) {
        views.set_screen_size(width, height);
        ui.add<Canvas>();
        world.trace().capture(true);
    }

    static CanvasSystem& install(World& w) {
        install_platform_services(w);
        return *w.service<CanvasSystem>();
    }

    SceneObject& element(const std::string& name, SceneObject& parent, glm::vec2 center, glm::vec2 size) {
        SceneObject& o = world.spawn_object(name, &parent);
        UiRect& r = o.add<UiRect>();
        r.anchor_min = r.anchor_max = {0.0f, 0.0f, 0.0f};
        r.position = {center.x, center.y, 0.0f};
        r.size = {size.x, size.y, 0.0f};
        return o;
    }

    // Stretched over its parent, with a panel group.
    SceneObject& panel(const std::string& name, SceneObject& parent) {
        SceneObject& o = world.spawn_object(name, &parent);
        UiRect& r = o.add<UiRect>();
        r.anchor_min = {0.0f, 0.0f, 0.0f};
        r.anchor_max = {1.0f, 1.0f, 0.0f};
        r.size = {0.0f, 0.0f, 0.0f};
        o.add<PanelGroup>();
        return o;
    }

    // A button whose clicks land in `counts`, one entry (the click count) per click.
    Button& button(const std::string& name, SceneObject& parent, glm::vec2 center, std::vector<int>& counts,
                   glm::vec2 size = {200.0f, 100.0f}) {
        Button& b = element(name, parent, center, size).add<Button>();
        b.set_on_click([&counts](int count) { counts.push_back(count); });
        return b;
    }

    std::vector<TraceFields> events(const std::string& ev) const {
        std::vector<TraceFields> out;
        for (const auto& line : world.trace().captured())
            if (line["ev"] == ev) out.push_back(line);
        return out;
    }
};

}  // namespace vezu::test
