#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/SceneGather.hpp"

namespace vezu {

// The six primitive meshes, made in code. Each spans -0.5..0.5 on its own axes (a plane lies flat
// in x and z at y 0) so that a shape's size scales it; a capsule is a sphere split at its equator,
// the halves marked so that the vertex shader can pull them apart to the capsule's height without
// squashing the round ends. Triangles wind counter-clockwise seen from outside.
struct MeshVertex {
    float position[3];
    float normal[3];
    float cap;  // capsule halves: +1 top, -1 bottom; 0 elsewhere
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

class ShapeMeshes {
public:
    // `coarse`: a quarter of the triangles for the round kinds.
    static MeshData build(ShapeKind kind, bool coarse = false);

private:
    static MeshData box();
    static MeshData sphere(bool split, int segments, int rings);
    static MeshData cylinder(int segments);
    static MeshData cone(int segments);
    static MeshData plane();
};

}  // namespace vezu
