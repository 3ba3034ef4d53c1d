#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu::test {

enum class Stance { idle = 0, guard = 1, rush = 2 };

}  // namespace vezu::test

VEZU_ENUM(vezu::test::Stance, {"idle", 0}, {"guard", 1}, {"rush", 2});

namespace vezu::test {

// A described behaviour for the runner's tests: one field of each kind, and operations that write
// what they were given, and when, into a journal.
class Probe : public Behaviour {
    VEZU_COMPONENT(Probe)
public:
    int stat_health = 100;
    float speed = 0.3f;
    bool bool_guard = false;
    std::string label = "probe";
    Stance stance = Stance::idle;
    glm::vec3 offset{1.0f, 2.0f, 3.0f};
    Ref<SceneObject> target;
    std::vector<Ref<SceneObject>> allies;

    std::vector<std::string>* journal = nullptr;
    bool record_frames = false;

    void Hit(int damage) { note("Hit " + std::to_string(damage)); }
    void Turn(Stance s) { note("Turn " + std::to_string(static_cast<int>(s))); }
    void Break() { throw std::runtime_error("the probe broke"); }

    static void describe(Schema<Probe>& s) {
        s.field("stat_health", &Probe::stat_health)
            .range(0, 500)
            .field("speed", &Probe::speed)
            .field("bool_guard", &Probe::bool_guard)
            .field("label", &Probe::label)
            .field("stance", &Probe::stance)
            .field("offset", &Probe::offset)
            .field("target", &Probe::target)
            .field("allies", &Probe::allies)
            .op("Hit", &Probe::Hit)
            .op("Turn", &Probe::Turn)
            .op("Break", &Probe::Break);
    }

protected:
    void on_start() override { note("start"); }
    void on_frame() override {
        if (record_frames) note("frame");
    }

private:
    void note(const std::string& what) {
        // "A@30 Hit 2": the object, the frame, the call.
        if (journal != nullptr)
            journal->push_back(object().name() + "@" + std::to_string(world().clock().frame()) + " " + what);
    }
};

// A class with a live-instance accessor, as the game's managers have.
class Chief : public Behaviour {
    VEZU_COMPONENT(Chief)
public:
    static inline Chief* i = nullptr;
    std::vector<std::string>* journal = nullptr;
    void Order(int n) {
        if (journal != nullptr) journal->push_back(object().name() + " Order " + std::to_string(n));
    }
    static void describe(Schema<Chief>& s) { s.op("Order", &Chief::Order); }
};

}  // namespace vezu::test
