#pragma once

#include <string_view>

namespace vezu {

// Names of an enumeration's values, declared once next to the enumeration:
//   VEZU_ENUM(DAT_Enums::panelstate, {"Title", 0}, {"Game", 1});
// Content reads and the dump writes the names; Schema.hpp turns them into an EnumInfo.
template <class E>
struct EnumTraits;

struct EnumEntry {
    std::string_view name;
    int value;
};

#define VEZU_ENUM(E, ...)                                     \
    template <>                                               \
    struct vezu::EnumTraits<E> {                              \
        static constexpr EnumEntry entries[] = {__VA_ARGS__}; \
        static constexpr std::string_view type_name = #E;     \
    }

}  // namespace vezu
