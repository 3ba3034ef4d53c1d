#include <DetourNavMesh.h>

#include "platform/nav/NavMesh.hpp"

// The mesh as Detour holds it, read for the inspector's drawing: every tile's walkable polygons
// with the detail triangles that give them the floor's heights.

namespace vezu {

namespace {

glm::vec3 at(const float* v) {
    return {v[0], v[1], v[2]};
}

// Corner `k` of a detail triangle: one of the polygon's own corners or one of its detail points.
glm::vec3 detail_corner(const dtMeshTile& tile, const dtPoly& poly, const dtPolyDetail& detail, unsigned k) {
    if (k < poly.vertCount) return at(&tile.verts[poly.verts[k] * 3]);
    return at(&tile.detailVerts[(detail.vertBase + k - poly.vertCount) * 3]);
}

void add_triangles(const dtMeshTile& tile, int index, std::vector<glm::vec3>& triangles) {
    if (index >= tile.header->detailMeshCount) return;
    const dtPoly& poly = tile.polys[index];
    const dtPolyDetail& detail = tile.detailMeshes[index];
    for (int t = 0; t < detail.triCount; ++t) {
        const unsigned char* corners = &tile.detailTris[(detail.triBase + t) * 4];
        for (int k = 0; k < 3; ++k)
            triangles.push_back(detail_corner(tile, poly, detail, corners[k]));
    }
}

void add_edges(const dtMeshTile& tile, int index, std::vector<glm::vec3>& edges) {
    const dtPoly& poly = tile.polys[index];
    for (int j = 0; j < poly.vertCount; ++j) {
        // An edge between two polygons of one tile is drawn once, by the one of lower index.
        const unsigned short next = poly.neis[j];
        if (next != 0 && (next & DT_EXT_LINK) == 0 && next - 1 < index) continue;
        edges.push_back(at(&tile.verts[poly.verts[j] * 3]));
        edges.push_back(at(&tile.verts[poly.verts[(j + 1) % poly.vertCount] * 3]));
    }
}

}  // namespace

void NavMesh::debug_geometry(std::vector<glm::vec3>& triangles, std::vector<glm::vec3>& edges) const {
    if (!mesh_) return;
    const dtNavMesh& mesh = *mesh_;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile == nullptr || tile->header == nullptr) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            if (tile->polys[p].getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            add_triangles(*tile, p, triangles);
            add_edges(*tile, p, edges);
        }
    }
}

}  // namespace vezu
