#pragma once

#include "platform/anim/AnimationGraph.hpp"
#include "platform/anim/NamedLibrary.hpp"

// ControllerLibrary: every animation controller graph of the content, by name (the file's name
// without ".json"), a world service filled from content/controllers/*.json.
