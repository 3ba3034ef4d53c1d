#pragma once

#include <functional>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class Component;

// The editor overlay: translucent spheres and lines for designers' aids. Shapes are collected
// only while drawing is on; the list is cleared at the start of every frame, so after a frame it
// holds what that frame drew. Drawers registered by components are called once per frame at the
// animation stage, each starting with the colour white.
class Overlay : public System {
public:
    struct Shape {
        enum class Kind { sphere, line };
        Kind kind = Kind::sphere;
        glm::vec4 color{1.0f};
        glm::vec3 a{0.0f};  // a sphere's centre, a line's start
        glm::vec3 b{0.0f};  // a line's end
        float radius = 0.0f;
    };

    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

    // Each channel 0..1; applies to the shapes drawn after it.
    void set_color(float r, float g, float b, float a);
    void solid_sphere(const glm::vec3& center, float radius);
    void line(const glm::vec3& a, const glm::vec3& b);

    const std::vector<Shape>& shapes() const { return shapes_; }

    // `draw` runs every frame while drawing is on and `owner` is enabled on an active object;
    // it is dropped once the owner is destroyed.
    void add_drawer(Component& owner, std::function<void(Overlay&)> draw);
    void remove_drawers(const Component& owner);
    // Runs every drawer now (the frame does this at the animation stage).
    void draw();

    void on_input() override;
    void on_animate() override { draw(); }

private:
    struct Drawer {
        Ref<Component> owner;
        std::function<void(Overlay&)> draw;
    };

    bool enabled_ = false;
    glm::vec4 color_{1.0f};
    std::vector<Shape> shapes_;
    std::vector<Drawer> drawers_;
};

}  // namespace vezu
