#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/look/Shape.hpp"
#include "support/GameWorld.hpp"

namespace vezu {
namespace {

// Roughly what a shape puts on screen: its colour lit at half strength plus its own light,
// clipped as the picture clips it, in the screen's sRGB.
glm::vec3 on_screen(const Shape& s) {
    glm::vec3 out;
    for (int k = 0; k < 3; ++k) {
        const float linear = std::clamp(s.colour[k] * (0.5f + s.emissive), 0.0f, 1.0f);
        out[k] = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    }
    return out;
}

float saturation(glm::vec3 c) {
    const float hi = std::max({c.x, c.y, c.z});
    const float lo = std::min({c.x, c.y, c.z});
    return hi <= 0.0f ? 0.0f : (hi - lo) / hi;
}

// Degrees, 0 to 360.
float hue(glm::vec3 c) {
    const float hi = std::max({c.x, c.y, c.z});
    const float d = hi - std::min({c.x, c.y, c.z});
    if (d <= 0.0f) return 0.0f;
    float h = hi == c.x   ? std::fmod((c.y - c.z) / d, 6.0f)
              : hi == c.y ? (c.z - c.x) / d + 2.0f
                          : (c.x - c.y) / d + 4.0f;
    h *= 60.0f;
    return h < 0.0f ? h + 360.0f : h;
}

// A drop is something to pick up, not something that acts: it must not be the most vivid thing
// on screen, and it must not wear the yellow of the shots coming at her.
TEST(DropLook, TheGoldDropIsCalmerThanTheFightersAndApartFromTheShots) {
    test::GameWorld g;
    const auto shape = [&](const std::string& tmpl, const std::string& child) -> const Shape& {
        TemplateRef t = g.content.find_template(tmpl);
        if (!t) throw std::runtime_error("no template " + tmpl);
        SceneObject* o = g.world.instantiate(*t, {0, 0, 0}, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
        SceneObject* part = child.empty() ? o : o->find_child(child);
        if (part == nullptr || part->get<Shape>() == nullptr)
            throw std::runtime_error(tmpl + ": no shape " + child);
        return *part->get<Shape>();
    };
    const glm::vec3 drop = on_screen(shape("extra_health", "Gem"));
    const glm::vec3 shot = on_screen(shape("projectile", ""));
    const std::pair<const char*, const char*> fighters[] = {
        {"vezu", "Rig/Torso"}, {"enemy_brawler", "Body/Rig/Torso"}, {"enemy_shooter", "Body/Rig/Torso"}};
    for (const auto& [tmpl, part] : fighters)
        EXPECT_LT(saturation(drop), saturation(on_screen(shape(tmpl, part))))
            << "the drop outshines " << tmpl;
    const float apart = std::abs(hue(drop) - hue(shot));
    EXPECT_GE(std::min(apart, 360.0f - apart), 12.0f)
        << "drop hue " << hue(drop) << ", shot hue " << hue(shot);
}

}  // namespace
}  // namespace vezu
