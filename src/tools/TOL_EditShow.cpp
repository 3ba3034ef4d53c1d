/*
 * Registers the object list with the schema as "objects".
 */
#include "tools/TOL_EditShow.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void TOL_EditShow::describe(Schema<TOL_EditShow>& s) {
    s.field("objects", &TOL_EditShow::objects);
}

}  // namespace vezu
