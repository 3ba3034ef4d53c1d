#pragma once

#include "platform/anim/NamedLibrary.hpp"
#include "platform/anim/Timeline.hpp"

// TimelineLibrary: every cutscene timeline of the content, by name (the file's name without
// ".json"), a world service filled from content/timelines/*.json.
