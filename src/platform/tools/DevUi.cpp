/*
 * Runs Dear ImGui on the window's SDL2 and OpenGL3 backends. After open succeeds, events go
 * through handle, and each drawn frame is begin_frame, then the widgets, then end_frame. ImGui's
 * context is global, so error_box needs no instance but has to be called between the two.
 */
#include "platform/tools/DevUi.hpp"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "platform/core/Assert.hpp"
#include "platform/window/Window.hpp"

namespace vezu {

namespace {
#ifdef __EMSCRIPTEN__
constexpr const char* kGlslVersion = "#version 300 es";  // WebGL2
#else
constexpr const char* kGlslVersion = "#version 330 core";
#endif
}  // namespace

std::unique_ptr<DevUi> DevUi::open(Window& w, std::string& error) {
    SDL_Window* window = w.sdl_window();
    SDL_GLContext context = w.gl_context();
    if (window == nullptr || context == nullptr || SDL_GL_GetCurrentContext() != context) {
        error = "no current OpenGL window";
        return nullptr;
    }
    std::unique_ptr<DevUi> ui(new DevUi());
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // The panel's layout is no saved data: nothing is written beside the game.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ui->sdl_ = ImGui_ImplSDL2_InitForOpenGL(window, context);
    // The OpenGL backend starts only after SDL's did, so gl_ alone tells that both run.
    ui->gl_ = ui->sdl_ && ImGui_ImplOpenGL3_Init(kGlslVersion);
    // Returning here destroys ui: the destructor shuts down the backend that started, if one did,
    // and then the context.
    if (!ui->gl_) {
        error = "Dear ImGui's SDL2 or OpenGL3 backend did not start";
        return nullptr;
    }
    return ui;
}

// Reverse order of open: the backends keep their data in the context, so it goes last.
DevUi::~DevUi() {
    if (gl_) ImGui_ImplOpenGL3_Shutdown();
    if (sdl_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool DevUi::handle(const SDL_Event& e) {
    // ImGui sees the event even when the answer is false; it needs the mouse's moves and key
    // releases to keep its own state.
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard || io.WantTextInput;
        default:
            return false;
    }
}

void DevUi::begin_frame() {
    VEZU_ASSERT(SDL_GL_GetCurrentContext() != nullptr,
                "Dear ImGui draws in the window's current OpenGL context");
    // The backends go first: NewFrame uses the display size and time step that SDL's sets.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void DevUi::end_frame() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void DevUi::error_box(const std::string& title, const std::string& text) {
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // On a 1280 x 720 display the box starts at (64, 504) and is 1152 wide; height 0 fits it to
    // the text.
    ImGui::SetNextWindowPos({screen.x * 0.05f, screen.y * 0.7f}, ImGuiCond_Always);
    ImGui::SetNextWindowSize({screen.x * 0.9f, 0.0f}, ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.35f, 0.05f, 0.05f, 0.92f));
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace vezu
