#pragma once

#include <string>

namespace vezu {

// The interface font the content ships, under its folder: no machine needs a font of its own (a
// phone or a browser has none to offer).
inline constexpr const char* kShippedFont = "fonts/DejaVuSans.ttf";

// Where the interface font is: the content's own choice (the "font" key of `settings.json` in
// the content folder, a path absolute or from that folder) when it names a readable file, else
// the content's shipped DejaVu Sans, else (a content folder that ships none) the one in
// `game_dir`, the game's own content folder, when given. `note` is one line when the setting
// cannot be used (naming the file and the field, the shipped font then taken) or when there is
// no font at all (the path is then empty); else it is empty.
std::string find_font_path(const std::string& content_dir, std::string& note,
                           const std::string& game_dir = "");

}  // namespace vezu
