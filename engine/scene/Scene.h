#pragma once
// Root of a running tree. Its size is the director's visible size.
#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();   // autoreleased
    Scene();
};

} // namespace engine
