#pragma once

#include <optional>
#include <string_view>

namespace vezu {

// What a picture costs to draw. Low is for fill-bound screens (phones, the browser): one shadow
// look-up a pixel, a smaller shadow map, two point lights a shape. High is the desktop's: a
// softer shadow edge and up to four lights a shape. Only the picture differs; nothing in the game
// reads it.
enum class RenderQuality { low, high };

#ifdef __EMSCRIPTEN__
inline constexpr RenderQuality kDefaultRenderQuality = RenderQuality::low;
#else
inline constexpr RenderQuality kDefaultRenderQuality = RenderQuality::high;
#endif

inline constexpr const char* name_of(RenderQuality q) {
    return q == RenderQuality::low ? "low" : "high";
}

inline std::optional<RenderQuality> render_quality_named(std::string_view name) {
    if (name == "low") return RenderQuality::low;
    if (name == "high") return RenderQuality::high;
    return std::nullopt;
}

}  // namespace vezu
