#pragma once

// The renderer's GLSL 3.30 programs. The shape fragment program is built once per picture
// quality, with SHADOW_TAPS and LIGHTS_PER_SHAPE defined (see Renderer).
namespace vezu::shaders {

// Shapes, instanced: the mesh spans -0.5..0.5 and is stretched to the instance's size; a
// capsule's halves are pulled apart instead so its ends stay round.
inline constexpr const char* kShapeVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_cap;
layout(location = 3) in vec4 i_model0;
layout(location = 4) in vec4 i_model1;
layout(location = 5) in vec4 i_model2;
layout(location = 6) in vec4 i_model3;
layout(location = 7) in vec3 i_size;
layout(location = 8) in vec4 i_colour;
layout(location = 9) in float i_emissive;
layout(location = 10) in uvec4 i_lights;
uniform mat4 u_view_projection;
uniform bool u_capsule;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_colour;
out float v_emissive;
flat out uvec4 v_lights;
void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    vec3 scale = i_size;
    vec3 p;
    if (u_capsule) {
        float ends = min(i_size.x, i_size.y);
        scale.y = ends;
        p = a_position * scale + vec3(0.0, a_cap * (i_size.y - ends) * 0.5, 0.0);
    } else {
        p = a_position * scale;
    }
    vec4 world = model * vec4(p, 1.0);
    vec3 n = a_normal / max(abs(scale), vec3(1e-4));
    // The cofactor matrix is the inverse transpose times the determinant: the same direction
    // (the fragment normalizes it) for three cross products, the sign kept for mirrored shapes.
    mat3 m = mat3(model);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    v_normal = cofactor * n * sign(dot(m[0], cross(m[1], m[2])));
    v_world = world.xyz;
    v_colour = i_colour;
    v_emissive = i_emissive;
    v_lights = i_lights;
    gl_Position = u_view_projection * world;
}
)";

// Lambert from the directional light and the shape's own few point lights, a hemisphere ambient,
// a faint rim so silhouettes read against the dark, emissive on top, then distance fog; written
// out as sRGB.
inline constexpr const char* kShapeFragment = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec4 v_colour;
in float v_emissive;
flat in uvec4 v_lights;
uniform bool u_unlit;
uniform vec3 u_camera;
uniform vec3 u_ambient;
uniform int u_directional_count;
uniform vec3 u_directional_direction[2];
uniform vec3 u_directional_colour[2];
uniform bool u_has_shadow;
uniform mat4 u_shadow_matrix;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_texel;
uniform float u_shadow_extent;
uniform int u_point_count;
uniform vec3 u_point_position[8];
uniform vec3 u_point_colour[8];
uniform float u_point_range[8];
uniform vec3 u_fog_colour;
uniform vec2 u_fog;
out vec4 o_colour;

float lit_by_key(vec3 n) {
    if (!u_has_shadow) return 1.0;
    vec4 s = u_shadow_matrix * vec4(v_world + n * 0.04, 1.0);
    vec3 p = s.xyz / s.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // The map may fill only a corner of its texture.
    p.xy *= u_shadow_extent;
    float bias = 0.0015;
#if SHADOW_TAPS == 1
    // One filtered look-up: the sampler's own 2x2 comparison softens the edge.
    return texture(u_shadow_map, vec3(p.xy, p.z - bias));
#else
    float sum = 0.0;
    for (int x = -1; x <= 1; x += 2)
        for (int y = -1; y <= 1; y += 2)
            sum += texture(u_shadow_map, vec3(p.xy + vec2(x, y) * 0.5 * u_shadow_texel, p.z - bias));
    return sum * 0.25;
#endif
}

void main() {
    vec3 base = v_colour.rgb;
    vec3 eye = u_camera - v_world;
    float fog = u_fog.y > u_fog.x ? clamp((length(eye) - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 1.0) : 0.0;
    vec3 colour;
    if (fog >= 1.0) {
        // Wholly in the fog: nothing of the lighting would show.
        colour = u_fog_colour;
    } else if (u_unlit) {
        colour = base;
    } else {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 to_eye = normalize(eye);
        vec3 light = u_ambient * (0.7 + 0.3 * n.y);
        for (int i = 0; i < u_directional_count; ++i) {
            float ndl = max(dot(n, -u_directional_direction[i]), 0.0);
            // Facing away from the key light, the shadow map has nothing to say.
            if (ndl > 0.0) light += u_directional_colour[i] * ndl * (i == 0 ? lit_by_key(n) : 1.0);
        }
        for (int i = 0; i < LIGHTS_PER_SHAPE; ++i) {
            int k = int(v_lights[i]);
            if (k >= u_point_count) break;
            vec3 d = u_point_position[k] - v_world;
            float dist = length(d);
            float fall = clamp(1.0 - dist / u_point_range[k], 0.0, 1.0);
            light += u_point_colour[k] * max(dot(n, d / max(dist, 1e-4)), 0.0) * fall * fall;
        }
        float edge = 1.0 - max(dot(n, to_eye), 0.0);
        float rim = edge * edge * edge;
        colour = base * light + rim * 0.2 * (u_ambient + 0.3 * u_directional_colour[0]) + base * v_emissive;
    }
    colour = max(mix(colour, u_fog_colour, fog), vec3(0.0));
    // The sRGB curve from three square roots instead of a power (a logarithm and an exponential
    // per channel): within a quarter of a display step of the exact curve.
    vec3 s1 = sqrt(colour);
    vec3 s2 = sqrt(s1);
    vec3 s3 = sqrt(s2);
    vec3 curve = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * colour;
    vec3 srgb = mix(colour * 12.92, min(curve, vec3(1.0)), step(0.0031308, colour));
    o_colour = vec4(srgb, v_colour.a);
}
)";

// Has no output because the shadow framebuffer has no colour buffer: the depth written comes from
// gl_Position alone. It is linked with kShapeVertex, so u_view_projection receives the light's
// matrix and u_capsule still has to be set, or a capsule would cast the shadow of a plainly
// stretched mesh. The varyings the vertex stage writes simply go unread.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// The canvas: rounded boxes and rings from their distance to the box's edge, text from the
// glyph atlas's distance field, flat lines for the overlay.
inline constexpr const char* kCanvasVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec4 a_box;
layout(location = 4) in vec3 a_shape;
uniform mat4 u_matrix;
out vec2 v_uv;
out vec4 v_colour;
out vec4 v_box;
out vec3 v_shape;
void main() {
    v_uv = a_uv;
    v_colour = a_colour;
    v_box = a_box;
    v_shape = a_shape;
    gl_Position = u_matrix * vec4(a_position, 1.0);
}
)";

// v_shape.z picks the mode: 0 a box, 1 text, 2 flat colour. For a box, v_box holds the position
// from its centre and the half size, v_shape.x the corner radius and v_shape.y the ring width, 0
// meaning filled. With half size 50 by 20 and radius 5, the point (50, 0) gives q = (5, -15) and d
// = 5 + 0 - 5 = 0, the exact edge, so coverage is 0.5. A ring width of 4 keeps d from -4 to 0: d =
// -2 becomes -2, inside, and d = -4 becomes 0, the inner edge. Dividing by fwidth keeps the soft
// edge about a pixel wide at any scale.
inline constexpr const char* kCanvasFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_colour;
in vec4 v_box;
in vec3 v_shape;
uniform sampler2D u_atlas;
out vec4 o_colour;
void main() {
    float coverage = 1.0;
    if (v_shape.z < 0.5) {
        float r = v_shape.x;
        vec2 q = abs(v_box.xy) - v_box.zw + r;
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        if (v_shape.y > 0.0) d = abs(d + v_shape.y * 0.5) - v_shape.y * 0.5;
        float aa = max(fwidth(d), 1e-4);
        coverage = clamp(0.5 - d / aa, 0.0, 1.0);
    } else if (v_shape.z < 1.5) {
        float s = texture(u_atlas, v_uv).r;
        float w = max(fwidth(s) * 0.7, 1e-4);
        coverage = smoothstep(0.5 - w, 0.5 + w, s);
    }
    if (coverage <= 0.0) discard;
    o_colour = vec4(v_colour.rgb, v_colour.a * coverage);
}
)";

// A picture over the whole screen: one triangle that covers it. Each screen pixel takes the
// picture's texel under it as it is, no filtering: at half size every texel covers 2x2 pixels,
// and a filtered look-up cost llvmpipe more than the whole 3D view it stretched.
inline constexpr const char* kPresentVertex = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* kPresentFragment = R"(#version 330 core
uniform sampler2D u_picture;
uniform vec2 u_scale;
out vec4 o_colour;
void main() {
    ivec2 size = textureSize(u_picture, 0);
    ivec2 at = min(ivec2(gl_FragCoord.xy * u_scale), size - 1);
    o_colour = vec4(texelFetch(u_picture, at, 0).rgb, 1.0);
}
)";

}  // namespace vezu::shaders
