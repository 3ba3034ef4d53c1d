#pragma once

#include <string>
#include <string_view>

#include "platform/core/Ref.hpp"
#include "platform/scene/Stages.hpp"

namespace vezu {

class LoadContext;
class SceneObject;
class World;

// Declares a component's type name and the frame stages it overrides; every concrete component or
// behaviour states it once.
#define VEZU_COMPONENT(Name)                             \
    template <class>                                     \
    friend struct ::vezu::StagesOf;                      \
                                                         \
public:                                                  \
    static constexpr std::string_view kTypeName = #Name; \
    std::string_view type_name() const override {        \
        return kTypeName;                                \
    }                                                    \
    unsigned stages() const override {                   \
        return ::vezu::StagesOf<Name>::value;            \
    }

// Anything attached to a scene object. It learns when it is created (once, on its object's first
// activation), enabled, disabled and destroyed; the calls stay balanced: every enabled call is
// followed by exactly one disabled call before the next enabled call or the destroyed call.
class Component : public Lived {
public:
    ~Component() override = default;

    virtual std::string_view type_name() const = 0;
    // Stage bits (Stages.hpp) of the class; read once, when the component is attached.
    virtual unsigned stages() const = 0;

    SceneObject& object() const { return *object_; }
    // False for a component made on its own, outside any object (a front end's scratch rectangle).
    bool attached() const { return object_ != nullptr; }
    World& world() const;

    bool is_enabled() const { return enabled_; }
    void set_enabled(bool on);
    // Enabled, and its object and every ancestor switched on.
    bool is_active_and_enabled() const;
    bool is_created() const { return created_; }

    // After content has set every field of the file and fixed up its references: a chance to
    // check what a field description cannot (an operation named by text, a clip by name).
    // Throws ContentError through the context to report a problem at `pointer`.
    virtual void after_load(LoadContext& ctx, const std::string& pointer) {
        (void)ctx;
        (void)pointer;
    }

protected:
    virtual void on_created() {}
    virtual void on_enabled() {}
    virtual void on_disabled() {}
    virtual void on_destroyed() {}

private:
    friend class SceneObject;
    friend class World;

    // Sent by the world as the object's activity changes.
    void send_created();
    void send_enabled();
    void send_disabled();
    void send_destroyed();

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool live_enabled_ = false;  // an enabled call was sent and not yet balanced
    bool destroyed_ = false;
};

}  // namespace vezu
