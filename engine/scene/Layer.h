#pragma once
// A full-window node: the position places its corner (the anchor is ignored
// for position), while scale and rotation happen about the anchor.
#include "engine/scene/Node.h"

namespace engine {

class Layer : public Node {
public:
    static Layer* create();   // autoreleased
    Layer();
};

} // namespace engine
