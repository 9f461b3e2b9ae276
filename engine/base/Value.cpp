/*
 * Allocates boxed values and autoreleases them; callers must retain() those they keep past the
 * next drain.
 */
#include "engine/base/Value.h"

namespace engine {

Bool* Bool::create(bool value) {
    auto* b = new Bool(value);
    b->autorelease();
    return b;
}

Integer* Integer::create(int value) {
    auto* i = new Integer(value);
    i->autorelease();
    return i;
}

} // namespace engine
