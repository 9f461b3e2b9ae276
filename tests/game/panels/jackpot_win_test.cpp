// The jackpot celebration: hidden root children until the animation ends,
// the amount on the animation, and what each button sends and posts.
#include "Classes/net/CommandIds.h"
#include "Classes/slots/CSpineAnimation.h"
#include "Classes/ui/panels/CWinJackpotWin.h"
#include "engine/base/EventBus.h"
#include "engine/media/Skeleton.h"
#include "tests/game/panels/PanelsFixture.h"

namespace {

using engine::ui::Widget;
using panels_test::PanelsFixture;

// Drives the shared jackpot panel on a started desktop: it is attached as a tips child and given
// an amount, then moved on by calling its animation-complete handler or by tapping a button.
// Outcomes are read from the panel's nodes, from the messages gathered in sent, and from a
// completion event that the fixture counts on the event bus. The base SetUp has to run before the
// desktop starts, and teardown goes the other way round.
class JackpotWinTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        startDesktop();
        engine::EventBus::getInstance().observe(this, CWinJackpotWin::kCompleteEvent,
                                                [this](engine::Ref*) { ++completeEvents; });
    }
    void TearDown() override {
        // The observer's lambda writes to this fixture, so it has to go before the fixture does;
        // an event posted later would otherwise reach a destroyed object.
        engine::EventBus::getInstance().unobserveAll(this);
        PanelsFixture::TearDown();
    }
    static CWinJackpotWin* win() { return CWinJackpotWin::getSharedPtr(); }
    // Searches the current root on every call, since closing leaves the panel without children.
    // Call it only after show, as a null root is not checked here.
    static Widget* button(const char* name) { return win()->getRootPanel()->seekByName(name); }
    void show(int amount) {
        desk()->addTipsChild(win());
        win()->setNumber(amount);
    }
    int completeEvents = 0;
};

TEST_F(JackpotWinTest, ChildrenHiddenUntilTheAnimationHasPlayed) {
    show(125000);
    ASSERT_NE(win()->getRootPanel(), nullptr);
    EXPECT_EQ(win()->getRootPanel()->getName(), "Panel_10");
    for (engine::Node* child : win()->getRootPanel()->getChildren()) {
        EXPECT_FALSE(child->isVisible()) << child->getName();
    }
    EXPECT_EQ(button("closeBtn")->getLocalZOrder(), 1);
    EXPECT_EQ(button("collectBtn")->getLocalZOrder(), 1);
    CSpineAnimation* anim = win()->getAnimation();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->getParent(), win());
    EXPECT_EQ(anim->getLocalZOrder(), 2);
    EXPECT_FLOAT_EQ(anim->getPositionX(), CWinDesktop::cameraOffsetX() + 700.f);
    EXPECT_FLOAT_EQ(anim->getPositionY(), 370.f);
    ASSERT_NE(anim->getSkeleton(), nullptr);
    engine::Node* slot = anim->getSkeleton()->getSlotNode(CWinJackpotWin::kAmountSlot);
    ASSERT_NE(slot, nullptr);
    engine::Node* amount = slot->getChildByName("Jackpot_amount");
    ASSERT_NE(amount, nullptr);
    // 125,000 as coin digits: six digits and one separator at least.
    EXPECT_GE(amount->getChildrenCount(), 7u);
    EXPECT_EQ(amount->getPosition(), engine::Vec2(-20.f, 0.f));

    // Calls the handler directly instead of playing the animation through. It reveals closeBtn but
    // leaves collectBtn hidden.
    win()->onAnimationComplete();
    EXPECT_TRUE(button("closeBtn")->isVisible());
    EXPECT_FALSE(button("collectBtn")->isVisible());
}

TEST_F(JackpotWinTest, ButtonsCloseAndOnlyCloseRefreshesTheBalance) {
    struct Case {
        const char* button;
        size_t refreshes;
    } cases[] = {{"closeBtn", 1}, {"collectBtn", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        sent.clear();
        completeEvents = 0;
        show(5000);
        // The buttons start hidden, so the case reveals the one it needs by hand before tapping.
        button(c.button)->setVisible(true);
        ASSERT_TRUE(driver->tapNode(button(c.button)));
        EXPECT_EQ(win()->getParent(), nullptr);
        EXPECT_EQ(sentCount(cmd::out::FeatureOver), c.refreshes);
        EXPECT_EQ(completeEvents, 1);
        EXPECT_EQ(win()->getChildrenCount(), 0u);
    }
}

}  // namespace
