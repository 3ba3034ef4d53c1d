#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/content/Schema.hpp"
#include "platform/content/ScriptStep.hpp"
#include "platform/scene/World.hpp"

namespace vezu::app {

// The most steps a script holds: a file of millions is a mistake, not a run.
inline constexpr std::size_t kMaxScriptSteps = 1000000;

// A checked script: every step is well formed and names classes, operations and fields that
// exist, so what is left to go wrong in play is only what the scene holds at that moment.
struct Script {
    std::string file;
    std::vector<ScriptStep> steps;  // by time; equal times keep file order
};

// Reads and checks a script file. Throws ContentError "FILE: /json/pointer: what was expected".
Script load_script(const std::string& file, const ComponentRegistry& registry);
Script parse_script(const Json& json, const std::string& file, const ComponentRegistry& registry);

// The input stage's scripted part: runs the steps that are due at the start of every frame. A
// step that finds no target, or fails, writes a developer log line and the run goes on.
class PlayerShell;

class ScriptPlayer : public System {
public:
    using TemplateFinder = std::function<TemplateRef(const std::string& name)>;

    ScriptPlayer(World& world, const ComponentRegistry& registry) : world_(world), registry_(registry) {}

    void set_script(Script script);
    void set_template_finder(TemplateFinder finder) { find_template_ = std::move(finder); }
    // Where the back key ("escape") and clicks on "Shell/..." go: the player's pages.
    void set_shell(PlayerShell* shell) { shell_ = shell; }
    // Steps not yet run (their time was not reached).
    std::size_t pending() const { return script_.steps.size() - next_; }

    void on_input() override;

private:
    void run(const ScriptStep& step);
    Component* find_target(const ScriptStep& step);
    void call(const ScriptStep& step);
    void set(const ScriptStep& step);
    void fail(const ScriptStep& step, const std::string& what);

    World& world_;
    const ComponentRegistry& registry_;
    TemplateFinder find_template_;
    PlayerShell* shell_ = nullptr;
    Script script_;
    std::size_t next_ = 0;
};

}  // namespace vezu::app
