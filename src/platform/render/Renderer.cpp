#include "platform/render/Renderer.hpp"

#include <epoxy/gl.h>

namespace vezu {

// Until the scene renderer lands, a frame is the clear colour alone.
struct Renderer::Impl {};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::init(const std::string&, std::string&) {
    return true;
}

void Renderer::draw(const World&, int width, int height) {
    stats_ = {};
    if (width <= 0 || height <= 0) return;
    glViewport(0, 0, width, height);
    glClearColor(0.05f, 0.05f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace vezu
