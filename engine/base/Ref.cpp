/*
 * Counts references and deletes an object when release() brings its count to zero. autorelease()
 * only stores the pointer in one shared pool; drain() makes the matching release() later.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    assert(_referenceCount > 0 && "retain on a dead object");
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0 && "release on a dead object");
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance().addObject(this);
    return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
    static AutoreleasePool* pool = new AutoreleasePool();
    return *pool;
}

void AutoreleasePool::addObject(Ref* object) {
    // Duplicates are kept: an object added twice is released twice, so each add needs a reference
    // of its own.
    _objects.push_back(object);
}

void AutoreleasePool::drain() {
    std::vector<Ref*> objects;
    // Destructors run by release() may autorelease more objects; those go into the emptied
    // _objects and cannot invalidate this loop.
    objects.swap(_objects);
    for (Ref* o : objects) {
        o->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

} // namespace engine
