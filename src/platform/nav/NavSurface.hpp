#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

struct NavGeometry;

// Walkable geometry for the nav mesh: a box (`size` around `center`, in the object's own axes, so
// it follows the object's world place, rotation and scale included) or, when `triangles` is not
// empty, those triangles instead (every three points one triangle, in the object's own axes).
// A walkable surface gives its upward faces no steeper than the mesh's slope limit the area number
// `area` (0..31); one that is not walkable is an obstacle: nothing on or under it is walkable.
// The nav mesh reads surfaces when it builds; changing one later needs NavMesh::build().
class NavSurface : public Component {
    VEZU_COMPONENT(NavSurface)
public:
    glm::vec3 size{1.0f};
    glm::vec3 center{0.0f};
    std::vector<glm::vec3> triangles;
    int area = 0;
    bool walkable = true;

    static void describe(Schema<NavSurface>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Adds this surface's triangles in world space. False, with the reason, when its data cannot
    // make triangles (an area outside 0..31, a point that is not finite); nothing is added then.
    bool append_to(NavGeometry& geometry, std::string& problem) const;
};

}  // namespace vezu
