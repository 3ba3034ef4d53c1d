#pragma once

#include <string>

namespace vezu {

// Where the interface font is: the content's own choice first (the "font" key of
// `settings.json` in the content folder, a path absolute or from that folder), then what
// fontconfig knows as DejaVu Sans, then Debian's path for it. Empty, with the reason in `reason`,
// when none of them is a readable file.
std::string find_font_path(const std::string& content_dir, std::string& reason);

}  // namespace vezu
