#pragma once

// For a component header that only declares `static void describe(Schema<T>& s);`: the full
// Schema (and the JSON library with it) is included by the .cpp that describes the fields.

namespace vezu {

template <class T>
class Schema;
class ComponentRegistry;
class LoadContext;

}  // namespace vezu
