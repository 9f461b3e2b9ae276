#pragma once
// Boxed values for event payloads and other Ref-typed slots.
#include "engine/base/Ref.h"

namespace engine {

class Bool : public Ref {
public:
    // Autoreleased, so main thread only (the pool is drained there).
    static Bool* create(bool value);
    explicit Bool(bool value) : _value(value) {}
    bool getValue() const { return _value; }

private:
    bool _value;
};

class Integer : public Ref {
public:
    static Integer* create(int value);
    explicit Integer(int value) : _value(value) {}
    int getValue() const { return _value; }

private:
    int _value;
};

} // namespace engine
