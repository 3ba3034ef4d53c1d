#pragma once

#include "platform/anim/Clip.hpp"
#include "platform/anim/NamedLibrary.hpp"

// ClipLibrary: every clip of the content, by name, a world service filled from
// content/clips/*.json. A clip name that another file already defined is an error.
