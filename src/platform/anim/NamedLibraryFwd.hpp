/*
 * Declares the library aliases over incomplete item types, so headers can name them cheaply.
 */
#pragma once

namespace vezu {

template <class Item>
class NamedLibrary;
struct AnimationGraph;
struct Clip;
struct Timeline;
using ClipLibrary = NamedLibrary<Clip>;
using ControllerLibrary = NamedLibrary<AnimationGraph>;
using TimelineLibrary = NamedLibrary<Timeline>;

}  // namespace vezu
