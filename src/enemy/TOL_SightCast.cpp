/*
 * Gives the content schema a marker type with nothing to read.
 */
#include "enemy/TOL_SightCast.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void TOL_SightCast::describe(Schema<TOL_SightCast>& s) {
    (void)s;
}

}  // namespace vezu
