/*
 * Turns a World into one drawn frame through OpenGL. Renderer keeps its GL objects and per-frame
 * buffers in Impl; init builds them and draw does nothing until that has succeeded. In a frame,
 * gather reads the world into one instance list plus canvas vertices, and Frame records where each
 * group starts. The shadow, scene and overlay passes then draw from those ranges, followed by the
 * optional stretch to the screen and the interface. The passes share GL state such as the bound
 * framebuffer, viewport and depth mask, so their order matters.
 */
#include "platform/render/Renderer.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/debug/Overlay.hpp"
#include "platform/render/CanvasBatch.hpp"
#include "platform/render/DebugGeometry.hpp"
#include "platform/render/FontAtlas.hpp"
#include "platform/render/GL.hpp"
#include "platform/render/RenderShaders.hpp"
#include "platform/render/SceneGather.hpp"
#include "platform/render/ShapeMeshes.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/CanvasSystem.hpp"

namespace vezu {

namespace {

// 4 cm texels over the map's square: enough for primitive bodies, and a quarter of the fill of
// 2048 on a software rasterizer. Low quality draws into a quarter of it (8 cm texels).
constexpr int kShadowSize = 1024;
constexpr int shadow_size(RenderQuality q) {
    return q == RenderQuality::low ? kShadowSize / 2 : kShadowSize;
}
// Low quality draws the 3D view at half the screen's width and height, a quarter of its pixels,
// and stretches it over the screen; the interface stays sharp at full size.
constexpr int view_size(RenderQuality q, int screen) {
    // Integer halving drops an odd pixel, so 1365 becomes 682. The lower limit keeps a screen one
    // pixel wide from asking for a texture of width 0.
    return q == RenderQuality::low ? std::max(1, screen / 2) : screen;
}
// Sizes the array of shape programs, so it has to cover every value index_of returns.
constexpr std::size_t kQualities = 2;
constexpr std::size_t index_of(RenderQuality q) {
    return q == RenderQuality::low ? 0 : 1;
}
// What the shape program is built with at each quality.
const char* shape_defines(RenderQuality q) {
    return q == RenderQuality::low ? "#define SHADOW_TAPS 1\n#define LIGHTS_PER_SHAPE 2\n"
                                   : "#define SHADOW_TAPS 4\n#define LIGHTS_PER_SHAPE 4\n";
}
constexpr float kShadowRadius = SceneGather::kShadowRadius;

// Returns 0, a name GL does not give to a shader, when compiling fails, and puts the driver's log
// into error. The log is cut to the 1024-byte buffer. On success error is left as it was.
GLuint compile(GLenum type, const char* source, const std::string& defines, std::string& error) {
    const GLuint shader = glCreateShader(type);
    const std::string text = gl::shader_text(source, defines);
    const char* line = text.c_str();
    // The null length array means the text ends at its terminator. GL copies the source during
    // this call, so the local string may go away afterwards.
    glShaderSource(shader, 1, &line, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("a shader does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

// The defines reach the fragment shader alone; the vertex shader is compiled without them. No
// attribute locations are bound here, so the numbers used in build_meshes and build_canvas_buffer
// have to agree with the shader text.
GLuint link(const char* vertex, const char* fragment, std::string& error, const std::string& defines = {}) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, {}, error);
    if (vs == 0) return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, defines, error);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A deleted shader that is still attached is only marked, and goes away with its program.
    // Doing it here means that neither outcome of the link leaves a shader to clean up.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("a shader program does not link: ") + log;
    glDeleteProgram(program);
    return 0;
}

// Linear to display colour, for the clear colour (the shaders do it for what they draw).
float to_display(float linear) {
    // The clamp also keeps pow away from negative input. As an example, 0.002 takes the straight
    // part and gives about 0.026, while 0.5 takes the curve and gives about 0.735.
    const float c = std::clamp(linear, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// This thread's CPU time: on a busy machine wall time would count the waits for a core too.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are both brought to milliseconds: 2 s and 500000 ns give 2000.5.
    return 1000.0 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// With a buffer bound, GL reads the pointer argument of its attribute and index calls as a byte
// offset into that buffer. This makes the cast in one place.
void* offset(std::size_t bytes) {
    return reinterpret_cast<void*>(bytes);
}

}  // namespace

// Owns the GL objects by bare name, where 0 means not created. Destroying or overwriting an Impl
// only forgets the names; release is what deletes them, and it needs the context to be current.
struct Renderer::Impl {
    bool ready = false;
    // Asked before GL is touched in build and in release. It is the one field that release carries
    // over into the fresh Impl.
    Renderer::ContextCheck has_context = nullptr;
    // Says why texts are missing. A font that cannot be loaded ends up here and does not make init
    // fail.
    std::string font_note;
    GLuint depth_program = 0;
    GLuint canvas_program = 0;

    // All six meshes share one vertex and one index buffer; each kind has its range.
    GLuint mesh_vao = 0;
    GLuint mesh_vbo = 0;
    GLuint mesh_ibo = 0;
    // Refilled by draw from `instances` in each frame that has some.
    GLuint instance_vbo = 0;
    std::array<GLsizei, kMeshes> index_count{};
    // In bytes from the start of the index buffer, as glDrawElementsInstanced wants it, whereas
    // index_count is in indices.
    std::array<std::size_t, kMeshes> index_offset{};
    std::array<int, kMeshes> triangles{};

    GLuint canvas_vao = 0;
    GLuint canvas_vbo = 0;
    // Holds a single blank texel when no font is loaded, so the canvas program still has a
    // complete texture to sample.
    GLuint atlas = 0;

    GLuint shadow_fbo = 0;
    GLuint shadow_map = 0;

    // The 3D view when it is drawn smaller than the screen, and what stretches it over the screen.
    GLuint view_fbo = 0;
    GLuint view_colour = 0;
    GLuint view_depth = 0;
    // The size the view's storage was last made for. It means something only while view_fbo is not
    // 0.
    int view_width = 0, view_height = 0;
    GLuint present_program = 0;
    GLuint present_vao = 0;
    GLint present_picture = -1, present_scale = -1;

    FontAtlas font;
    // What the atlas texture holds: the font's version and height at its last upload.
    std::uint64_t font_uploaded = 0;
    int font_uploaded_height = 0;
    SceneGather scene;
    CanvasBatch canvas;
    DebugGeometry debug;
    std::vector<ShapeInstance> instances;  // this frame's, all passes, uploaded once

    // Where each group of this frame's instances starts in `instances`, by mesh.
    struct Frame {
        std::array<std::size_t, kMeshes> opaque_first{}, blended_first{}, caster_first{};
        std::size_t overlay_first = 0;
        // Signed because glGetIntegerv reports bindings that way. It names the smaller view while
        // the 3D passes run, and draw sets it back to the screen before present_view.
        GLint target = 0;  // the framebuffer the frame is drawn into
        RenderQuality quality = kDefaultRenderQuality;
        bool shadow = false;
        // Stays the identity when shadow_pass returns early; has_shadow is then uploaded as 0.
        glm::mat4 shadow_matrix{1.0f};
    };

    struct Uniforms {
        // Filled by position in build_programs, so a member added or moved here needs the same
        // change in that list. A name the linked program does not use gets -1, which GL ignores on
        // upload.
        GLint view_projection, capsule, unlit, camera, ambient, directional_count, directional_direction,
            directional_colour, has_shadow, shadow_matrix, shadow_map, shadow_texel, shadow_extent,
            point_count, point_position, point_colour, point_range, fog_colour, fog;
    };
    // The shape program at each quality.
    struct ShapeProgram {
        GLuint id = 0;
        Uniforms u{};
    };
    std::array<ShapeProgram, kQualities> shape{};
    const ShapeProgram& shape_at(const Frame& frame) const { return shape[index_of(frame.quality)]; }
    GLint depth_view_projection = -1, depth_capsule = -1;
    GLint canvas_matrix = -1, canvas_atlas = -1;

    bool build(const std::string& font_path, std::string& error);
    bool build_programs(std::string& error);
    void build_meshes();
    void build_canvas_buffer();
    void build_font_atlas(const std::string& font_path);
    void upload_font_atlas();
    bool build_shadow_map(std::string& error);
    void release();

    Frame gather(const World& world, int width, int height, const DebugShown& shown);
    void shadow_pass(Frame& frame, RenderStats& stats);
    void scene_pass(const Frame& frame, int width, int height, RenderStats& stats);
    bool view_target(int width, int height);
    void present_view(const Frame& frame, int width, int height, RenderStats& stats);
    void set_lights(const Frame& frame);
    void overlay_pass(const Frame& frame, RenderStats& stats);
    void screen_pass(int width, int height, RenderStats& stats);

    void point_instances_at(std::size_t first);
    void draw_kind(std::size_t kind, std::size_t first, std::size_t count, GLint capsule_uniform,
                   RenderStats& stats);
    void draw_canvas(const std::vector<CanvasVertex>& vertices, const glm::mat4& matrix, GLenum mode,
                     RenderStats& stats);
};

// Stops at the first failure and leaves what it has made in the members; init then calls release
// to delete it.
bool Renderer::Impl::build(const std::string& font_path, std::string& error) {
    // Asking GL anything without a context would end the process inside the loader.
    if (has_context == nullptr || !has_context()) {
        error = "no OpenGL context is current";
        return false;
    }
#ifndef __EMSCRIPTEN__
    // The version comes as major times ten plus minor, so 33 is 3.3, and 32 is turned down and
    // printed as 3.2. The second test turns down an OpenGL ES context whatever its number.
    if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0) {
        error = "OpenGL 3.3 core is needed; this context offers " + std::to_string(epoxy_gl_version() / 10) +
                "." + std::to_string(epoxy_gl_version() % 10);
        return false;
    }
#endif
    if (!build_programs(error)) return false;
    build_meshes();
    build_canvas_buffer();
    build_font_atlas(font_path);
    return build_shadow_map(error);
}

bool Renderer::Impl::build_programs(std::string& error) {
    // Both variants are built up front, so a change of quality between frames only picks another
    // program and compiles nothing.
    for (RenderQuality q : {RenderQuality::low, RenderQuality::high}) {
        ShapeProgram& p = shape[index_of(q)];
        p.id = link(shaders::kShapeVertex, shaders::kShapeFragment, error, shape_defines(q));
        if (p.id == 0) return false;
        auto u = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
        // The order has to follow the members of Uniforms exactly. They all have the same type, so
        // the compiler would not notice two swapped names.
        p.u = {u("u_view_projection"),
               u("u_capsule"),
               u("u_unlit"),
               u("u_camera"),
               u("u_ambient"),
               u("u_directional_count"),
               u("u_directional_direction"),
               u("u_directional_colour"),
               u("u_has_shadow"),
               u("u_shadow_matrix"),
               u("u_shadow_map"),
               u("u_shadow_texel"),
               u("u_shadow_extent"),
               u("u_point_count"),
               u("u_point_position"),
               u("u_point_colour"),
               u("u_point_range"),
               u("u_fog_colour"),
               u("u_fog")};
    }
    depth_program = link(shaders::kShapeVertex, shaders::kDepthFragment, error);
    // Each link is tried only if the one before it worked. A failure runs down the chain as 0 to
    // the single test below, and error keeps the message of the program that really failed.
    canvas_program = depth_program ? link(shaders::kCanvasVertex, shaders::kCanvasFragment, error) : 0;
    present_program = canvas_program ? link(shaders::kPresentVertex, shaders::kPresentFragment, error) : 0;
    if (present_program == 0) return false;
    present_picture = glGetUniformLocation(present_program, "u_picture");
    present_scale = glGetUniformLocation(present_program, "u_scale");
    // The core profile refuses to draw without a vertex array bound, even when the draw reads no
    // attributes. This one stays empty for present_view.
    glGenVertexArrays(1, &present_vao);
    depth_view_projection = glGetUniformLocation(depth_program, "u_view_projection");
    depth_capsule = glGetUniformLocation(depth_program, "u_capsule");
    canvas_matrix = glGetUniformLocation(canvas_program, "u_matrix");
    canvas_atlas = glGetUniformLocation(canvas_program, "u_atlas");
    return true;
}

// The meshes, made once.
void Renderer::Impl::build_meshes() {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (std::size_t k = 0; k < kMeshes; ++k) {
        // The first half of the meshes are the shape kinds with the flag false, the second half
        // the same kinds with it true. With three kinds, mesh 4 is kind 1 with the flag set.
        const MeshData m = ShapeMeshes::build(static_cast<ShapeKind>(k % kShapeKinds), k >= kShapeKinds);
        const auto base = static_cast<std::uint32_t>(vertices.size());
        // Taken before this mesh's indices are added. If 36 indices are already there, the mesh
        // starts at byte 144.
        index_offset[k] = indices.size() * sizeof(std::uint32_t);
        index_count[k] = static_cast<GLsizei>(m.indices.size());
        triangles[k] = static_cast<int>(m.indices.size() / 3);
        vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
        // Indices are moved to count from the start of the shared vertex buffer, so drawing needs
        // no base vertex. After a mesh of 24 vertices, index 5 of the next one is stored as 29.
        for (std::uint32_t i : m.indices)
            indices.push_back(base + i);
    }
    glGenVertexArrays(1, &mesh_vao);
    // Bound before the buffers are set up, because the vertex array is what records the attribute
    // pointers and the index buffer.
    glBindVertexArray(mesh_vao);
    glGenBuffers(1, &mesh_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, mesh_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          offset(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offset(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), offset(offsetof(MeshVertex, cap)));
    glGenBuffers(1, &mesh_ibo);
    // The index buffer binding belongs to the vertex array. Unbinding it while mesh_vao is bound
    // would leave the later draws without indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &instance_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    // Locations 3 to 6 are the model matrix's columns, 7 the size, 8 the colour, 9 the emissive
    // value and 10 the lights. The divisor of 1 moves them on once per instance instead of once
    // per vertex.
    for (GLuint a = 3; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    point_instances_at(0);
    glBindVertexArray(0);
}

// Sets only the layout; draw_canvas supplies the data. The pointers stay good when the buffer is
// refilled, because they refer to the buffer's name and not to its storage.
void Renderer::Impl::build_canvas_buffer() {
    glGenVertexArrays(1, &canvas_vao);
    glBindVertexArray(canvas_vao);
    glGenBuffers(1, &canvas_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, canvas_vbo);
    const GLsizei stride = sizeof(CanvasVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(CanvasVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(CanvasVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, offset(offsetof(CanvasVertex, colour)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, offset(offsetof(CanvasVertex, box)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(CanvasVertex, shape)));
    glBindVertexArray(0);
}

// The font: without one the interface still draws, only its texts are missing.
void Renderer::Impl::build_font_atlas(const std::string& font_path) {
    std::string font_error;
    font_note.clear();
    // Standard error, never the world's log: the picture must not change the trace.
    font.set_warn([](const std::string& line) { std::fprintf(stderr, "vezu: font: %s\n", line.c_str()); });
    if (font_path.empty() || !font.load(font_path, font_error))
        font_note =
            font_path.empty() ? "no font given; texts are not drawn" : font_error + "; texts are not drawn";
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // Rows are one byte per texel with no padding. Under GL's default alignment of 4, a width of
    // 510 would be read as rows of 512 bytes and the glyphs would come out sheared.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::uint8_t blank = 0;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.loaded() ? font.width() : 1, font.loaded() ? font.height() : 1,
                 0, GL_RED, GL_UNSIGNED_BYTE, font.loaded() ? font.pixels().data() : &blank);
    // Remembered so that upload_font_atlas can tell whether anything has been baked since.
    font_uploaded = font.version();
    font_uploaded_height = font.loaded() ? font.height() : 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Glyphs baked since the last upload (a text met new characters): the whole atlas again, once a
// frame at most, before anything draws with it.
void Renderer::Impl::upload_font_atlas() {
    // Without a font the blank texel from build_font_atlas stays in place. An unchanged version
    // means the texture already holds these pixels.
    if (!font.loaded() || font.version() == font_uploaded) return;
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A new height needs new storage, while the same height can be written over in place. The
    // width is not compared, so this relies on it staying the same between uploads.
    if (font.height() != font_uploaded_height)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.width(), font.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     font.pixels().data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, font.width(), font.height(), GL_RED, GL_UNSIGNED_BYTE,
                        font.pixels().data());
    font_uploaded = font.version();
    font_uploaded_height = font.height();
}

// Makes a texture that holds depth alone, always at the full kShadowSize. Low quality uses a
// corner of it, so changing quality needs no new storage.
bool Renderer::Impl::build_shadow_map(std::string& error) {
    glGenTextures(1, &shadow_map);
    glBindTexture(GL_TEXTURE_2D, shadow_map);
    // Unsigned ints: ES 3.0 takes no float data for a 24-bit depth texture, and no data is given.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A lookup then gives the result of a depth comparison instead of the stored depth: lit where
    // the reference is less than or equal to it. Linear filtering lets the driver blend the
    // results of neighbouring texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The framebuffer in use belongs to the caller and need not be number 0, so it is read here
    // and put back after the check.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_map, 0);
    const GLenum none = GL_NONE;  // glDrawBuffer is not in ES
    // There is no colour attachment. Unless the draw and read buffers are set to none, desktop GL
    // may report the framebuffer as incomplete.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool shadow_ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!shadow_ok) {
        error = "the shadow map's framebuffer is incomplete";
        return false;
    }
    return true;
}

// Brings Impl back to its initial state except for has_context. It copes with a half-finished
// build, since names that are still 0 are skipped, and calling it twice does no harm.
void Renderer::Impl::release() {
    ready = false;
    // Copied out first, because assigning a fresh Impl clears the member.
    const Renderer::ContextCheck check = has_context;
    // Without a current context the objects went with the context that made them.
    if (check == nullptr || !check()) {
        *this = Impl{};
        has_context = check;
        return;
    }
    // These lists are kept by hand. A GL object added to Impl has to be added here too, as the
    // reset at the end only forgets its name.
    for (GLuint* program : {&shape[0].id, &shape[1].id, &depth_program, &canvas_program, &present_program})
        if (*program != 0) glDeleteProgram(*program);
    for (GLuint* buffer : {&mesh_vbo, &mesh_ibo, &instance_vbo, &canvas_vbo})
        if (*buffer != 0) glDeleteBuffers(1, buffer);
    for (GLuint* array : {&mesh_vao, &canvas_vao, &present_vao})
        if (*array != 0) glDeleteVertexArrays(1, array);
    for (GLuint* texture : {&atlas, &shadow_map, &view_colour})
        if (*texture != 0) glDeleteTextures(1, texture);
    if (view_depth != 0) glDeleteRenderbuffers(1, &view_depth);
    for (GLuint* fbo : {&shadow_fbo, &view_fbo})
        if (*fbo != 0) glDeleteFramebuffers(1, fbo);
    *this = Impl{};
    has_context = check;
}

// GL 3.3 has no base instance: each draw points the per-instance attributes at its first instance.
void Renderer::Impl::point_instances_at(std::size_t first) {
    // An attribute pointer captures the array buffer bound at the time of the call, so this comes
    // first. The caller must have mesh_vao bound, since that is where the pointers are stored.
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const std::size_t base = first * sizeof(ShapeInstance);
    const GLsizei stride = sizeof(ShapeInstance);
    // A matrix takes four attribute slots, one for each column of 16 bytes. Column 2 goes to
    // location 5, 32 bytes past the start of the model matrix.
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              offset(base + offsetof(ShapeInstance, model) + c * 4 * sizeof(float)));
    glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, stride, offset(base + offsetof(ShapeInstance, size)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, offset(base + offsetof(ShapeInstance, colour)));
    glVertexAttribPointer(9, 1, GL_FLOAT, GL_FALSE, stride, offset(base + offsetof(ShapeInstance, emissive)));
    // The integer form of the call hands the four bytes to the shader as whole numbers. The plain
    // form would turn them into floats.
    glVertexAttribIPointer(10, 4, GL_UNSIGNED_BYTE, stride, offset(base + offsetof(ShapeInstance, lights)));
}

// Draws one mesh for a run of instances. The caller must have bound mesh_vao and the program that
// capsule_uniform belongs to, and `instances` must already be uploaded.
void Renderer::Impl::draw_kind(std::size_t kind, std::size_t first, std::size_t count, GLint capsule_uniform,
                               RenderStats& stats) {
    if (count == 0) return;
    point_instances_at(first);
    // The remainder makes a capsule of either half of the mesh list count as one.
    glUniform1i(capsule_uniform, kind % kShapeKinds == static_cast<std::size_t>(ShapeKind::capsule) ? 1 : 0);
    glDrawElementsInstanced(GL_TRIANGLES, index_count[kind], GL_UNSIGNED_INT, offset(index_offset[kind]),
                            static_cast<GLsizei>(count));
    ++stats.draw_calls;
    // Counts what is submitted, before culling: a mesh of 12 triangles drawn for 50 instances adds
    // 600.
    stats.triangles += triangles[kind] * static_cast<int>(count);
}

// Shared by the world canvases, the debug fill and lines, and the screen's interface. It binds its
// own program, atlas and buffer but leaves depth, blending and culling to the calling pass.
void Renderer::Impl::draw_canvas(const std::vector<CanvasVertex>& vertices, const glm::mat4& matrix,
                                 GLenum mode, RenderStats& stats) {
    if (vertices.empty()) return;
    glUseProgram(canvas_program);
    glUniformMatrix4fv(canvas_matrix, 1, GL_FALSE, glm::value_ptr(matrix));
    glUniform1i(canvas_atlas, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glBindVertexArray(canvas_vao);
    glBindBuffer(GL_ARRAY_BUFFER, canvas_vbo);
    // Orphaned each time: the driver never waits for last frame's vertices.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(CanvasVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
    ++stats.draw_calls;
    // Lines add to the draw calls but not to the triangles.
    if (mode == GL_TRIANGLES) stats.triangles += static_cast<int>(vertices.size() / 3);
}

// ---- one frame: the world read into buffers, then the passes, each setting all the state it needs

Renderer::Impl::Frame Renderer::Impl::gather(const World& world, int width, int height,
                                             const DebugShown& shown) {
    // Comes first, because the canvas batch is built from the gathered scene and the camera test
    // below reads it.
    scene.gather(world, width, height);
    canvas.build(scene, world.service<CanvasSystem>(), &font, width, height);
    // Cleared even when no aid is shown; otherwise the spheres and lines of an earlier frame would
    // be drawn again.
    debug.clear();
    if (shown.any() && scene.camera.found) debug.gather(world, shown);

    // Every instance of the frame in one upload: opaque kinds, translucent kinds, shadow casters,
    // the overlay's spheres.
    Frame frame;
    instances.clear();
    // Start positions are noted before each group is added. With 10 opaque instances of mesh 0 and
    // 4 of mesh 1, the starts are 0, 10 and 14. The passes take the counts from the scene's own
    // lists, so those must not change before the frame is drawn.
    for (std::size_t k = 0; k < kMeshes; ++k) {
        frame.opaque_first[k] = instances.size();
        instances.insert(instances.end(), scene.opaque[k].begin(), scene.opaque[k].end());
    }
    for (std::size_t k = 0; k < kMeshes; ++k) {
        frame.blended_first[k] = instances.size();
        instances.insert(instances.end(), scene.blended[k].begin(), scene.blended[k].end());
    }
    for (std::size_t k = 0; k < kMeshes; ++k) {
        frame.caster_first[k] = instances.size();
        instances.insert(instances.end(), scene.casters[k].begin(), scene.casters[k].end());
    }
    frame.overlay_first = instances.size();
    instances.insert(instances.end(), debug.spheres().begin(), debug.spheres().end());
    // A shadow needs a camera to centre on and a directional light to cast it. The last test looks
    // at the whole list, so a frame with no casters may still run the pass and simply clear the
    // map.
    frame.shadow = scene.camera.found && scene.directional_count > 0 && !instances.empty();
    return frame;
}

// The key light's shadow map, around where the camera looks, snapped to whole texels so that
// shadows do not crawl as the camera moves.
void Renderer::Impl::shadow_pass(Frame& frame, RenderStats& stats) {
    if (!frame.shadow) return;
    // Only the first directional light casts shadows.
    const glm::vec3 dir = scene.directional_direction[0];
    // lookAt needs an up vector that is not parallel to the view direction. For a unit direction,
    // 0.99 means within about 8 degrees of vertical, and z then takes the place of y.
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::vec3 focus = scene.shadow_focus;
    glm::mat4 view = glm::lookAtLH(focus - dir * 60.0f, focus, up);
    const int size = shadow_size(frame.quality);
    const float texel = 2.0f * kShadowRadius / static_cast<float>(size);
    glm::vec4 at = view * glm::vec4(focus, 1.0f);
    const glm::vec3 snap{std::floor(at.x / texel) * texel - at.x, std::floor(at.y / texel) * texel - at.y, 0};
    view = glm::translate(glm::mat4(1.0f), snap) * view;
    // The eye sits 60 units from the focus, against the light's direction. Near 1 and far 140
    // therefore cover from 59 units on the light's side of the focus to 80 units beyond it.
    frame.shadow_matrix =
        glm::orthoLH_NO(-kShadowRadius, kShadowRadius, -kShadowRadius, kShadowRadius, 1.0f, 140.0f) * view;

    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, size, size);
    // glClear ignores the viewport but obeys the scissor. At low quality this clears just the 512
    // by 512 corner in use instead of the whole map.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, size, size);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Pushes the stored depths a little away from the light, more on steep surfaces, so that a lit
    // surface does not shadow itself through rounding.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth_program);
    glUniformMatrix4fv(depth_view_projection, 1, GL_FALSE, glm::value_ptr(frame.shadow_matrix));
    glBindVertexArray(mesh_vao);
    for (std::size_t k = 0; k < kMeshes; ++k)
        draw_kind(k, frame.caster_first[k], scene.casters[k].size(), depth_capsule, stats);
    // The offset would also shift the filled triangles of the later passes, so it goes off here.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frame.target));
}

// The sky's clear, the opaque shapes, the translucent ones over them and the canvases in the world.
void Renderer::Impl::scene_pass(const Frame& frame, int width, int height, RenderStats& stats) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(frame.target));
    glViewport(0, 0, width, height);
    glClearColor(to_display(scene.clear_colour.x), to_display(scene.clear_colour.y),
                 to_display(scene.clear_colour.z), 1.0f);
    // A clear writes depth only while the depth mask is open, so it is opened first.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a camera the frame is just the clear colour here. The interface is still drawn by
    // screen_pass.
    if (!scene.camera.found) return;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Meshes wind counter-clockwise from outside in our left-handed world, which the screen
    // shows clockwise.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glBindVertexArray(mesh_vao);
    const ShapeProgram& program = shape_at(frame);
    // Has to come before set_lights, since glUniform calls act on the program in use.
    glUseProgram(program.id);
    set_lights(frame);
    for (std::size_t k = 0; k < kMeshes; ++k)
        draw_kind(k, frame.opaque_first[k], scene.opaque[k].size(), program.u.capsule, stats);

    // Translucent shapes over the opaque ones, far to near within each kind, writing no depth.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The depth test stays on, so opaque shapes still hide what is behind them, but one
    // translucent surface cannot block another drawn later. The mask stays closed for the world
    // canvases too.
    glDepthMask(GL_FALSE);
    for (std::size_t k = 0; k < kMeshes; ++k)
        draw_kind(k, frame.blended_first[k], scene.blended[k].size(), program.u.capsule, stats);
    // Canvases in the world: hidden behind walls, over one another far to near.
    glDisable(GL_CULL_FACE);
    draw_canvas(canvas.world, scene.camera.view_projection, GL_TRIANGLES, stats);
}

// The shape program's camera, lights, shadow and fog for this frame.
void Renderer::Impl::set_lights(const Frame& frame) {
    const Uniforms& su = shape_at(frame).u;
    glUniformMatrix4fv(su.view_projection, 1, GL_FALSE, glm::value_ptr(scene.camera.view_projection));
    // Uniforms keep their values from frame to frame, and overlay_pass leaves this one at 1.
    // Without the reset the next frame's shapes would be drawn with it still set.
    glUniform1i(su.unlit, 0);
    glUniform3fv(su.camera, 1, glm::value_ptr(scene.camera.position));
    glUniform3fv(su.ambient, 1, glm::value_ptr(scene.ambient));
    glUniform1i(su.directional_count, scene.directional_count);
    glUniform3fv(su.directional_direction, SceneGather::kMaxDirectionalLights,
                 glm::value_ptr(scene.directional_direction[0]));
    glUniform3fv(su.directional_colour, SceneGather::kMaxDirectionalLights,
                 glm::value_ptr(scene.directional_colour[0]));
    glUniform1i(su.has_shadow, frame.shadow ? 1 : 0);
    glUniformMatrix4fv(su.shadow_matrix, 1, GL_FALSE, glm::value_ptr(frame.shadow_matrix));
    // The texture has the same size at both qualities, so one texel is always 1/1024 of it. The
    // extent next to it tells how much is in use: 0.5 at low quality, 1 at high.
    glUniform1f(su.shadow_texel, 1.0f / kShadowSize);
    glUniform1f(su.shadow_extent, static_cast<float>(shadow_size(frame.quality)) / kShadowSize);
    // Unit 0 is used for the font atlas and the view picture, so the shadow map gets unit 1.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_map);
    glUniform1i(su.shadow_map, 1);
    // GL takes one plain array per uniform, so the lights are split up by field. Unused places
    // stay zero. The loop has no limit of its own: scene.points may hold at most kMaxPointLights
    // entries.
    std::array<glm::vec3, SceneGather::kMaxPointLights> pp{}, pc{};
    std::array<float, SceneGather::kMaxPointLights> pr{};
    for (std::size_t i = 0; i < scene.points.size(); ++i) {
        pp[i] = scene.points[i].position;
        pc[i] = scene.points[i].colour;
        pr[i] = scene.points[i].range;
    }
    glUniform1i(su.point_count, static_cast<GLint>(scene.points.size()));
    glUniform3fv(su.point_position, SceneGather::kMaxPointLights, glm::value_ptr(pp[0]));
    glUniform3fv(su.point_colour, SceneGather::kMaxPointLights, glm::value_ptr(pc[0]));
    glUniform1fv(su.point_range, SceneGather::kMaxPointLights, pr.data());
    glUniform3fv(su.fog_colour, 1, glm::value_ptr(scene.fog_colour));
    glUniform2f(su.fog, scene.fog_start, scene.fog_end);
}

// The smaller view's framebuffer at this size, made or remade when the size changes; false when
// this context cannot have one (the view is then drawn at full size).
bool Renderer::Impl::view_target(int width, int height) {
    if (view_fbo != 0 && view_width == width && view_height == height) return true;
    // A change of size keeps the three names and only gives them new storage below.
    if (view_fbo == 0) {
        glGenFramebuffers(1, &view_fbo);
        glGenTextures(1, &view_colour);
        glGenRenderbuffers(1, &view_depth);
    }
    glBindTexture(GL_TEXTURE_2D, view_colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The picture has a single level. GL's default minifying filter expects mipmaps and would
    // leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, view_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, view_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view_colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, view_depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!ok) {
        // Setting the names back to 0 makes the next call start afresh, so a context that refuses
        // is asked again each time a smaller view is wanted.
        glDeleteFramebuffers(1, &view_fbo);
        glDeleteTextures(1, &view_colour);
        glDeleteRenderbuffers(1, &view_depth);
        view_fbo = view_colour = view_depth = 0;
        return false;
    }
    // Recorded only after the framebuffer has proved complete, so the early return above cannot
    // match a size that failed.
    view_width = width;
    view_height = height;
    return true;
}

// The smaller view stretched over the whole screen.
void Renderer::Impl::present_view(const Frame& frame, int width, int height, RenderStats& stats) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(frame.target));
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(present_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, view_colour);
    glUniform1i(present_picture, 0);
    // The real ratio is sent instead of a fixed half because odd sizes round down: 682 of 1365 is
    // about 0.4996.
    glUniform2f(present_scale, static_cast<float>(view_width) / static_cast<float>(width),
                static_cast<float>(view_height) / static_cast<float>(height));
    glBindVertexArray(present_vao);
    // Three vertices with no attributes behind them, so the vertex shader has nothing but the
    // vertex number to place them by.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.draw_calls;
    ++stats.triangles;
}

// The drawing aids over the 3D view: the overlay's spheres unlit, the nav mesh's floor, then
// every line. Hidden behind walls like the game's own shapes, so what a wall covers does not
// clutter the view; translucent, writing no depth.
void Renderer::Impl::overlay_pass(const Frame& frame, RenderStats& stats) {
    if (!scene.camera.found) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!debug.spheres().empty()) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        const ShapeProgram& program = shape_at(frame);
        glUseProgram(program.id);
        set_lights(frame);
        // Must follow set_lights, which sets it to 0.
        glUniform1i(program.u.unlit, 1);
        glBindVertexArray(mesh_vao);
        // The plain shape kind picks the sphere from the first half of the mesh list, the half
        // built with the flag false.
        draw_kind(static_cast<std::size_t>(ShapeKind::sphere), frame.overlay_first, debug.spheres().size(),
                  program.u.capsule, stats);
    }
    glDisable(GL_CULL_FACE);
    draw_canvas(debug.fill(), scene.camera.view_projection, GL_TRIANGLES, stats);
    draw_canvas(debug.lines(), scene.camera.view_projection, GL_LINES, stats);
}

// The screen's canvases over everything, by sort order.
void Renderer::Impl::screen_pass(int width, int height, RenderStats& stats) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // One unit is one pixel, with the origin at the bottom left and y growing upwards.
    draw_canvas(canvas.screen,
                glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f),
                GL_TRIANGLES, stats);
}

// Makes no GL call, so a Renderer can be created before there is a context.
Renderer::Renderer(ContextCheck has_context) : impl_(std::make_unique<Impl>()) {
    impl_->has_context = has_context;
}

// The context should still be current here if the GL objects are to be deleted one by one; if it
// is not, release merely drops their names.
Renderer::~Renderer() {
    impl_->release();
}

// May be called again, for example with another font or after the context was replaced: the first
// release puts everything back to the start. Until it succeeds, draw does nothing.
bool Renderer::init(const std::string& font_path, std::string& error) {
    impl_->release();
    error.clear();
    if (!impl_->build(font_path, error)) {
        // Whatever was made before the failure goes again.
        impl_->release();
        return false;
    }
    impl_->ready = true;
    return true;
}

const std::string& Renderer::font_note() const {
    return impl_->font_note;
}

void Renderer::draw(const World& world, int width, int height) {
    // Reset before the early return, so a frame that is not drawn reports zeros instead of the
    // previous figures.
    stats_ = {};
    if (width <= 0 || height <= 0 || !impl_->ready) return;
    Impl& r = *impl_;
    const double build_start = thread_cpu_ms();
    // Both settings are used while the world is read, so they have to be in place before gather.
    r.canvas.text_scale = text_scale_;
    r.scene.coarse_beyond =
        quality_ == RenderQuality::low ? SceneGather::kCoarseBeyondHalfSize : SceneGather::kCoarseBeyond;
    Impl::Frame frame = r.gather(world, width, height, {overlay_shown_, physics_shown_, navmesh_shown_});
    // gather returns a Frame with the default quality. The real one must be set before the passes
    // choose a shadow size or a shape program.
    frame.quality = quality_;
    r.canvas.shell(shell_, width, height);
    if (const CanvasSystem* canvas = world.service<CanvasSystem>(); canvas && !canvas->cover_text().empty())
        r.canvas.cover(canvas->cover_text(), width, height);
    r.canvas.banner(banner_, width, height);
    // Comes after the last text has been laid out, since laying one out can bake new glyphs, and
    // before the first pass that samples the atlas.
    r.upload_font_atlas();
    // Covers reading the world, building the batches and the atlas upload, but not the instance
    // upload or the passes.
    stats_.build_ms = thread_cpu_ms() - build_start;
    stats_.shapes = r.scene.shape_count();

    // The caller's framebuffers may be any, so both bindings are read before a pass changes them.
    // The draw one is also where the finished frame goes.
    GLint screen = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screen);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindVertexArray(r.mesh_vao);
    if (!r.instances.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, r.instance_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.instances.size() * sizeof(ShapeInstance)),
                     r.instances.data(), GL_STREAM_DRAW);
    }
    // The 3D view, into a smaller picture of its own when the quality asks for one.
    const int view_width = view_size(quality_, width), view_height = view_size(quality_, height);
    // view_target is asked only when the sizes differ, so high quality never makes the extra
    // framebuffer. If it refuses, scaled is false and the passes draw straight to the screen at
    // full size.
    const bool scaled =
        (view_width != width || view_height != height) && r.view_target(view_width, view_height);
    frame.target = scaled ? static_cast<GLint>(r.view_fbo) : screen;
    r.shadow_pass(frame, stats_);
    r.scene_pass(frame, scaled ? view_width : width, scaled ? view_height : height, stats_);
    r.overlay_pass(frame, stats_);
    if (scaled) {
        // The smaller picture is finished. From here the target is the screen, so the interface
        // lands there at full resolution.
        frame.target = screen;
        r.present_view(frame, width, height, stats_);
    }
    r.screen_pass(width, height, stats_);
    // Leave the state as a caller expects to find it: a screenshot reads what was just drawn.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(screen));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    // The translucent and overlay passes leave the mask closed, which would keep a later depth
    // clear by the caller from having any effect.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace vezu
