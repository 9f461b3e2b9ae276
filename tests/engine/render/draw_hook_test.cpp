// The director's draw phase hands the running scene to the draw hook, and
// only while drawing is on.
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class CountingNode : public Node {
public:
    void draw() override { ++draws; }
    int draws = 0;
};

TEST(DrawHook, ReplacesTheVisitWhileDrawingIsOnAndResetDropsIt) {
    test::HeadlessDriver driver;
    Director* d = Director::getInstance();
    RefPtr<CountingNode> node(new CountingNode());
    node->release();
    driver.scene()->addChild(node.get());
    std::vector<Scene*> drawn;
    d->setDrawHook([&](Scene* s) { drawn.push_back(s); });

    driver.stepFrames(2);   // drawing off: neither the hook nor the visit
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(node->draws, 0);

    d->setDrawEnabled(true);
    driver.stepFrames(3);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn.back(), driver.scene());
    EXPECT_EQ(node->draws, 0);   // the hook draws instead of the nodes' own draw

    d->setDrawHook(nullptr);
    driver.stepFrames(1);
    EXPECT_EQ(node->draws, 1);

    d->setDrawHook([&](Scene* s) { drawn.push_back(s); });
    d->reset();
    EXPECT_FALSE(d->hasDrawHook());
    EXPECT_FALSE(d->isDrawEnabled());
}

} // namespace
