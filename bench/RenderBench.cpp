// The renderer on the shipped scenes at 1280x720 on an offscreen OpenGL context (SDL's offscreen
// driver without a display): level 3's boss fight and level 4's endless arena with 200 brawlers
// (content/templates/enemy_brawler.json).
//
// The benchmark's time is the CPU time this thread spends in Renderer::draw: walking the world,
// building the instance and canvas buffers (`build_ms` of it) and submitting every draw, which on
// llvmpipe includes the driver's vertex shading and binning on this thread. `draw_wall_ms` is the same
// call's wall time: llvmpipe renders the shadow map inside it (the view samples it) on its own
// threads while this one waits. glFinish comes after it and is timed apart as `finish_ms`, the
// rest of llvmpipe's frame. `draw_calls`, `triangles` and `shapes` are the last frame's.
//
// Where the content has no looks yet, the scene gets stand-ins in code so there is something to
// draw: a floor and 64 crates, a key light, a sky and eight lamps, and on every character a capsule
// body, a sphere head and sphere fists; enemies' health bars are placed in the world.
// VEZU_RENDER_SHOTS=DIR writes each scene's last frame to DIR/<scene>.png.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/look/Light.hpp"
#include "platform/look/Shape.hpp"
#include "platform/look/Sky.hpp"
#include "platform/render/CanvasBatch.hpp"
#include "platform/render/FontAtlas.hpp"
#include "platform/render/FontPath.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/render/SceneGather.hpp"
#include "platform/scene/Template.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"

namespace {

using namespace vezu;
using Steady = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A hidden window's context drawing into a 1280x720 framebuffer of its own.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    GLuint fbo = 0, colour = 0, depth = 0;

    Context() {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("vezu bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) throw std::runtime_error(SDL_GetError());
        gl = SDL_GL_CreateContext(window);
        if (gl == nullptr) throw std::runtime_error(SDL_GetError());
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }

    void save(const std::string& path) const {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        stbi_flip_vertically_on_write(1);
        stbi_write_png(path.c_str(), kWidth, kHeight, 4, pixels.data(), kWidth * 4);
    }
};

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Context& context() {
    static Context c;
    return c;
}

// The context, or nullptr with why not (no display and no offscreen driver): the GL benchmarks
// then skip with that one line.
Context* try_context(std::string& why) {
    try {
        return &context();
    } catch (const std::exception& e) {
        why = std::string("no OpenGL context: ") + e.what();
        return nullptr;
    }
}

WorldConfig config() {
    WorldConfig c;
    c.echo_log = false;
    return c;
}

Shape& look(SceneObject& o, ShapeKind kind, glm::vec3 size, glm::vec3 colour, float emissive = 0.0f) {
    Shape& s = o.add<Shape>();
    s.kind = kind;
    s.size = size;
    s.colour = colour;
    s.emissive = emissive;
    return s;
}

SceneObject& part(World& world, SceneObject& parent, const char* name, glm::vec3 at) {
    SceneObject& o = world.spawn_object(name, &parent);
    o.place().set_local_position(at);
    return o;
}

// A body, a head and fists on a character's body object, in its colour.
void dress(World& world, SceneObject& body, glm::vec3 colour, float height) {
    look(body, ShapeKind::capsule, {0.8f, height, 0.8f}, colour);
    look(part(world, body, "LookHead", {0, height * 0.5f + 0.25f, 0}), ShapeKind::sphere, glm::vec3(0.5f),
         colour);
    look(part(world, body, "LookFistL", {-0.5f, 0.1f, 0.3f}), ShapeKind::sphere, glm::vec3(0.3f), colour);
    look(part(world, body, "LookFistR", {0.5f, 0.1f, 0.3f}), ShapeKind::sphere, glm::vec3(0.3f), colour);
}

bool has_looks(const World& world) {
    bool any = false;
    world.for_each_object([&](const SceneObject& o) { any = any || o.get<Shape>() != nullptr; });
    return any;
}

// Stand-ins for a scene without looks of its own.
void stand_ins(World& world) {
    if (has_looks(world)) return;
    SceneObject& set = world.spawn_object("BenchSet");
    look(part(world, set, "Floor", {0, 0, 0}), ShapeKind::plane, {100, 1, 100}, {0.18f, 0.2f, 0.22f});
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 64; ++i) {
        const glm::vec3 size{1.0f + 2.0f * next(), 1.0f + 3.0f * next(), 1.0f + 2.0f * next()};
        SceneObject& crate =
            part(world, set, "Crate",
                 {-40.0f + 10.0f * (i % 8) + 3.0f * next(), size.y * 0.5f, -40.0f + 10.0f * (i / 8)});
        look(crate, ShapeKind::box, size, {0.35f, 0.28f, 0.2f});
    }
    SceneObject& key = part(world, set, "Key", {0, 20, 0});
    key.place().set_local_euler_angles({50, 30, 0});
    key.add<Light>().colour = {0.8f, 0.85f, 1.0f};
    Sky& sky = set.add<Sky>();
    sky.colour = sky.fog_colour = {0.02f, 0.025f, 0.035f};
    sky.ambient = {0.12f, 0.13f, 0.16f};
    sky.fog_start = 15;
    sky.fog_end = 70;
    for (int i = 0; i < 12; ++i) {
        Light& lamp =
            part(world, set, "Lamp", {-30.0f + 12.0f * (i % 6), 4, i < 6 ? -10.0f : 10.0f}).add<Light>();
        lamp.kind = LightKind::point;
        lamp.colour = {1.0f, 0.7f, 0.3f};
        lamp.intensity = 2;
        lamp.range = 12;
    }
    // Every character's body (tagged), collected first: dressing adds objects.
    std::vector<SceneObject*> bodies;
    world.for_each_object([&](const SceneObject& o) {
        if (o.tag() == "Enemy" || o.tag() == "Player") bodies.push_back(const_cast<SceneObject*>(&o));
    });
    for (SceneObject* body : bodies) {
        const bool heroine = body->tag() == "Player";
        dress(world, *body, heroine ? glm::vec3(0.03f, 0.55f, 0.47f) : glm::vec3(0.52f, 0.05f, 0.03f),
              heroine ? 1.6f : 1.4f);
    }
    world.for_each_object([](const SceneObject& o) {
        if (o.name() != "HealthBar") return;
        if (Canvas* c = o.get<Canvas>(); c && !c->in_world()) c->world_scale = 0.01f;
    });
}

struct Scene {
    World world{config()};
    ContentLibrary& content = world.emplace_service<ContentLibrary>(world, default_content_root());

    explicit Scene(int index) {
        register_game(world, content.registry());
        content.load();
        if (!world.start_scene(index)) throw std::runtime_error("the scene did not start");
    }
};

void run(benchmark::State& state, Scene& scene, const char* name) {
    Context& gl = context();
    Renderer renderer{[] { return SDL_GL_GetCurrentContext() != nullptr; }};
    std::string reason, error;
    if (!renderer.init(find_font_path(default_content_root(), reason), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double finish = 0.0, wall = 0.0, build = 0.0;
    // The same frame again and again: what it costs does not depend on the game moving on.
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.fbo);
        const auto start = Steady::now();
        const double cpu_start = thread_seconds();
        renderer.draw(scene.world, kWidth, kHeight);
        const double cpu = thread_seconds() - cpu_start;
        const auto submitted = Steady::now();
        glFinish();
        finish += std::chrono::duration<double>(Steady::now() - submitted).count();
        wall += std::chrono::duration<double>(submitted - start).count();
        build += renderer.stats().build_ms;
        state.SetIterationTime(cpu);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["finish_ms"] = n > 0 ? 1000.0 * finish / n : 0.0;
    state.counters["draw_wall_ms"] = n > 0 ? 1000.0 * wall / n : 0.0;
    state.counters["build_ms"] = n > 0 ? build / n : 0.0;
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    state.counters["triangles"] = renderer.stats().triangles;
    int shapes = 0;
    scene.world.for_each_object(
        [&](const SceneObject& o) { shapes += o.active() && o.get<Shape>() ? 1 : 0; });
    state.counters["shapes"] = shapes;
    if (const char* dir = std::getenv("VEZU_RENDER_SHOTS")) gl.save(std::string(dir) + "/" + name + ".png");
}

// Level 3 past the intro to the fight: the heroine and the Boss face each other.
std::unique_ptr<Scene> boss_fight() {
    auto scene = std::make_unique<Scene>(3);
    scene->world.run_frames(240);
    if (SceneObject* live = scene->world.find("Level/Live"); live && !live->active()) live->set_active(true);
    scene->world.step();
    stand_ins(scene->world);
    return scene;
}

// Level 4 with 200 brawlers in a 20 x 10 block ahead of the heroine and around her, as a big wave
// would stand.
std::unique_ptr<Scene> arena_200() {
    auto scene = std::make_unique<Scene>(4);
    scene->world.run_frames(60);
    const TemplateRef brawler = scene->content.find_template("enemy_brawler");
    if (!brawler) throw std::runtime_error("no enemy_brawler template");
    SceneObject* hero = scene->world.find_with_tag("Player");
    const glm::vec3 at = hero ? hero->place().position() : glm::vec3(0.0f);
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 p = at + glm::vec3(-19.0f + 2.0f * (i % 20), 0.0f, -6.0f + 2.5f * (i / 20));
        scene->world.instantiate(*brawler, p, glm::quat(1, 0, 0, 0));
    }
    scene->world.step();
    stand_ins(scene->world);
    return scene;
}

void BM_RenderBossFight(benchmark::State& state) {
    context();
    auto scene = boss_fight();
    run(state, *scene, "level3_boss");
}
BENCHMARK(BM_RenderBossFight)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderArena200(benchmark::State& state) {
    context();
    auto scene = arena_200();
    run(state, *scene, "level4_200");
}
BENCHMARK(BM_RenderArena200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The least a frame of this size costs on this rasterizer: one full-screen quad with the simplest
// shader (one colour), no depth, no blending.
struct FloorFrame {
    GLuint program = 0, vao = 0;

    FloorFrame() {
        const char* vs =
            "#version 330 core\n"
            "void main() { vec2 p = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);"
            " gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fs =
            "#version 330 core\nout vec4 o_colour;\nvoid main() { o_colour = vec4(0.2, 0.3, 0.4, 1.0); }\n";
        program = glCreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        glGenVertexArrays(1, &vao);
    }
    ~FloorFrame() {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vao);
    }

    // One triangle over the whole framebuffer.
    void draw() const {
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(program);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
    }
};

// A renderer on the shared context, or the benchmark skipped with the reason.
std::unique_ptr<Renderer> start_renderer(benchmark::State& state) {
    std::string why;
    if (try_context(why) == nullptr) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    auto renderer = std::make_unique<Renderer>([] { return SDL_GL_GetCurrentContext() != nullptr; });
    std::string reason, error;
    if (!renderer->init(find_font_path(default_content_root(), reason), error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return renderer;
}

// What the pixels of a real frame cost: the frame drawn and finished (glFinish: llvmpipe's
// rasterizer threads done), then the floor frame drawn and finished, in the same iteration.
// `ratio` = frame / floor over the run, wall time both; the benchmark's time is the frame's.
void fill(benchmark::State& state, Scene& scene, RenderQuality quality, const char* name) {
    std::unique_ptr<Renderer> started = start_renderer(state);
    if (!started) return;
    Renderer& renderer = *started;
    Context& gl = context();
    renderer.set_quality(quality);
    const FloorFrame floor;
    double frame_s = 0.0, floor_s = 0.0;
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.fbo);
        const auto start = Steady::now();
        renderer.draw(scene.world, kWidth, kHeight);
        glFinish();
        const auto drawn = Steady::now();
        floor.draw();
        glFinish();
        const auto floored = Steady::now();
        const double f = std::chrono::duration<double>(drawn - start).count();
        frame_s += f;
        floor_s += std::chrono::duration<double>(floored - drawn).count();
        state.SetIterationTime(f);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = n > 0 ? 1000.0 * frame_s / n : 0.0;
    state.counters["floor_ms"] = n > 0 ? 1000.0 * floor_s / n : 0.0;
    state.counters["ratio"] = floor_s > 0 ? frame_s / floor_s : 0.0;
    state.counters["shapes"] = renderer.stats().shapes;
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    // The floor frame covered the last one: drawn once more for the picture.
    if (const char* dir = std::getenv("VEZU_RENDER_SHOTS")) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.fbo);
        renderer.draw(scene.world, kWidth, kHeight);
        gl.save(std::string(dir) + "/" + name + "_" + name_of(quality) + ".png");
    }
}

std::unique_ptr<Scene> title() {
    auto scene = std::make_unique<Scene>(0);
    scene->world.run_frames(120);
    return scene;
}

// Registered by hand: one run per scene and quality, named BM_RenderFill/<scene>/<quality>.
const bool fill_registered = [] {
    using Make = std::unique_ptr<Scene> (*)();
    const std::pair<const char*, Make> scenes[] = {
        {"title", &title}, {"level3_boss", &boss_fight}, {"level4_200", &arena_200}};
    for (const auto& [name, make] : scenes)
        for (RenderQuality q : {RenderQuality::low, RenderQuality::high})
            benchmark::RegisterBenchmark((std::string("BM_RenderFill/") + name + "/" + name_of(q)).c_str(),
                                         [name = name, make = make, q](benchmark::State& state) {
                                             std::string why;
                                             if (try_context(why) == nullptr) {
                                                 state.SkipWithError(why.c_str());
                                                 return;
                                             }
                                             auto scene = make();
                                             fill(state, *scene, q, name);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    return true;
}();

// Only our side of a frame, no GL at all: reading the world into the instance lists and the
// canvas into its vertices. Many more runs than the GL benchmarks, so a steadier figure of the
// CPU cost on a busy machine.
void build_only(benchmark::State& state, Scene& scene) {
    FontAtlas font;
    std::string reason, error;
    font.load(find_font_path(default_content_root(), reason), error);
    SceneGather gather;
    CanvasBatch canvas;
    for (auto _ : state) {
        gather.gather(scene.world, kWidth, kHeight);
        canvas.build(gather, scene.world.service<CanvasSystem>(), &font, kWidth, kHeight);
        benchmark::DoNotOptimize(canvas.screen.data());
    }
    state.counters["shapes_in_view"] = gather.shape_count();
    state.counters["canvas_vertices"] = static_cast<double>(canvas.screen.size() + canvas.world.size());
}

void BM_RenderBuildBossFight(benchmark::State& state) {
    auto scene = boss_fight();
    build_only(state, *scene);
}
BENCHMARK(BM_RenderBuildBossFight)->Unit(benchmark::kMillisecond);

void BM_RenderBuildArena200(benchmark::State& state) {
    auto scene = arena_200();
    build_only(state, *scene);
}
BENCHMARK(BM_RenderBuildArena200)->Unit(benchmark::kMillisecond);

// The build as a real frame sees it: each iteration runs a game step and then draws a whole frame
// on GL (finished), as the window does, so what the build reads has left the caches as it does in
// play. The time is the renderer's own `build_ms` (this thread's CPU time reading the world into
// the instance and canvas buffers); `step_ms` is the game step's and `frame_ms` the drawn frame's,
// for scale. 300 frames: the crowd has reached the heroine but not yet beaten her.
void build_in_frames(benchmark::State& state, Scene& scene) {
    std::unique_ptr<Renderer> started = start_renderer(state);
    if (!started) return;
    Renderer& renderer = *started;
    Context& gl = context();
    double step = 0.0, frame = 0.0;
    for (auto _ : state) {
        const double step_start = thread_seconds();
        scene.world.step();
        step += thread_seconds() - step_start;
        glBindFramebuffer(GL_FRAMEBUFFER, gl.fbo);
        const auto start = Steady::now();
        renderer.draw(scene.world, kWidth, kHeight);
        glFinish();
        frame += std::chrono::duration<double>(Steady::now() - start).count();
        state.SetIterationTime(renderer.stats().build_ms / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = n > 0 ? 1000.0 * step / n : 0.0;
    state.counters["frame_ms"] = n > 0 ? 1000.0 * frame / n : 0.0;
    state.counters["shapes"] = renderer.stats().shapes;
}

void BM_RenderBuildInFrameArena200(benchmark::State& state) {
    std::string why;
    if (try_context(why) == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto scene = arena_200();
    build_in_frames(state, *scene);
}
BENCHMARK(BM_RenderBuildInFrameArena200)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
