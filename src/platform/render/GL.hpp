#pragma once

// OpenGL for the renderer: 3.3 core through libepoxy on the desktop, WebGL2
// (OpenGL ES 3.0) through emscripten's own header in the browser. The calls the game makes are in
// both; what differs is said here.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstring>
#include <string>

namespace vezu::gl {

#ifdef __EMSCRIPTEN__
inline constexpr bool kEs = true;
#else
inline constexpr bool kEs = false;
#endif

// The shaders are written once, for GLSL 3.30 core; ES 3.00 takes the same body with its own
// version line and the precisions it has no default for. `defines` ("#define X 1\n" lines) go
// right after the version line.
inline std::string shader_text(const char* source, const std::string& defines = {}) {
    constexpr const char* kDesktop = "#version 330 core\n";
    const std::size_t skip =
        std::strncmp(source, kDesktop, std::strlen(kDesktop)) == 0 ? std::strlen(kDesktop) : 0;
    if (!kEs) return std::string(kDesktop) + defines + (source + skip);
    return std::string(
               "#version 300 es\n"
               "precision highp float;\n"
               "precision highp int;\n"
               "precision highp sampler2D;\n"
               "precision highp sampler2DShadow;\n") +
           defines + (source + skip);
}

}  // namespace vezu::gl
