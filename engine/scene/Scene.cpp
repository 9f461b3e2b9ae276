/*
 * Builds autoreleased scenes placed by their corner and turned about their centre, sized once from
 * the director's visible size.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/Director.h"

namespace engine {

Scene* Scene::create() {
    auto* s = new Scene();
    s->autorelease();
    return s;
}

Scene::Scene() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getVisibleSize());
}

} // namespace engine
