#pragma once

#include <string>
#include <vector>

#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "support/Recorder.hpp"

namespace vezu::test {

// A world with the game's classes and the shipped content, started on a scene of choice.
struct GameWorld {
    World world{quiet_config()};
    // Refers to a service made inside world, so world has to be declared, and thereby constructed,
    // first.
    ContentLibrary& content;

    // `language`: the texts' (as --lang gives it); English by default.
    explicit GameWorld(const std::string& language = "")
        : content(world.emplace_service<ContentLibrary>(world, default_content_root())) {
        register_game(world, content.registry());
        content.set_language(language, true);
        content.load();
        world.trace().capture(true);
    }

    void start(int scene) {
        world.start_scene(scene);
        world.step();
    }

    SceneObject& at(const std::string& path) {
        SceneObject* o = world.find(path);
        if (o == nullptr) throw std::runtime_error("no object at " + path);
        return *o;
    }
    // The object must hold a PanelGroup; at only reports a missing path.
    PanelGroup& group(const std::string& path) { return *at(path).get<PanelGroup>(); }

    std::vector<TraceFields> events(const std::string& ev) const {
        std::vector<TraceFields> out;
        for (const auto& line : world.trace().captured())
            if (line["ev"] == ev) out.push_back(line);
        return out;
    }
    // Cue plays in order, as "cue@frame".
    std::vector<std::string> cues(const std::string& op = "play") const {
        std::vector<std::string> out;
        for (const auto& e : events("cue"))
            if (e["op"] == op)
                out.push_back(e["cue"].get<std::string>() + "@" + std::to_string(e["f"].get<long long>()));
        return out;
    }
    void clear_trace() { world.trace().clear_captured(); }
};

}  // namespace vezu::test
