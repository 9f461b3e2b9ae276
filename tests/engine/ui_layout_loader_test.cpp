// Loading layout files into widget trees.
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::ui;
using engine::test::HeadlessDriver;

namespace {

class UiLayoutLoader : public ::testing::Test {
protected:
    // Lets the tests name layouts by paths such as ui/menu_bottom.csb, which are looked up under
    // the fixtures folder.
    void SetUp() override {
        FileUtils::getInstance().addSearchPath(std::string(TM_SOURCE_DIR) + "/tests/engine/fixtures", true);
    }
    LayoutLoader& loader = LayoutLoader::getInstance();
};

// Follows a path of names down from root, one direct child per step; the root's own name is not
// part of the path. For "Image_bet_bg/Image_right" the slash is at 12, so the first pass looks up
// "Image_bet_bg", and the second starts at 13 and takes the rest. Gives null when a step is
// missing or the widget found is not a W.
template <class W>
W* find(Widget* root, const std::string& path) {
    Widget* w = root;
    size_t start = 0;
    // A missing child ends the walk before null is used as a parent. start may equal the length
    // after a trailing slash, which substr still accepts.
    while (w && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        w = Helper::getChildByName(w, part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Casting null gives null, so a broken path and a wrong kind look the same to the caller.
    return dynamic_cast<W*>(w);
}

} // namespace

// Covers the three ways an image gets its size, then the defaults, the nesting and the values
// particular to each kind of control.
TEST_F(UiLayoutLoader, BuildsTheTreeWithItsProperties) {
    RefPtr<Widget> root = loader.widgetFromFile("ui/menu_bottom.csb");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "Panel_20");
    EXPECT_EQ(root->getContentSize(), Size(1400, 120));
    EXPECT_FALSE(root->isTouchEnabled());

    auto* bet = find<ImageView>(root.get(), "Image_bet_bg");
    ASSERT_NE(bet, nullptr);
    EXPECT_EQ(bet->getContentSize(), Size(48, 40));          // the picture's own size
    auto* right = find<ImageView>(root.get(), "Image_bet_bg/Image_right");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->getContentSize(), Size(20, 30));        // missing picture: the layout's size
    auto* frame = find<ImageView>(root.get(), "Button_auto/Image_frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getContentSize(), Size(64, 64));        // missing, no size: the stand-in
    EXPECT_FALSE(frame->isVisible());

    auto* autoBtn = find<Button>(root.get(), "Button_auto");
    ASSERT_NE(autoBtn, nullptr);
    EXPECT_EQ(autoBtn->getTag(), 11);
    EXPECT_TRUE(autoBtn->isTouchEnabled());                  // buttons default to touchable
    EXPECT_EQ(autoBtn->getContentSize(), Size(72, 30));
    EXPECT_EQ(autoBtn->getPressedFile(), "ui/menu_bottom/auto_p.png");
    EXPECT_EQ(find<TextAtlas>(root.get(), "Button_auto/AtlasLabel_auto")->getContentSize(), Size(50, 40));
    EXPECT_EQ(find<TextBMFont>(root.get(), "Image_bet_bg/BitmapLabel_bet")->getContentSize(), Size(76, 36));
    EXPECT_EQ(find<Button>(root.get(), "Button_spin")->getLocalZOrder(), 2);
    EXPECT_EQ(find<Button>(root.get(), "Button_spin")->getContentSize(), Size(160, 100));
    EXPECT_EQ(find<Text>(root.get(), "Text_tip")->getContentSize(), Size(100, 40));
    EXPECT_FLOAT_EQ(find<LoadingBar>(root.get(), "LoadingBar_exp")->getPercent(), 30.f);
    auto* sv = find<ScrollView>(root.get(), "ScrollView_list");
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(sv->getInnerContainerSize(), Size(200, 300));
    EXPECT_NE(find<Button>(root.get(), "ScrollView_list/Button_row"), nullptr);
    // Sprites are plain children, not widgets.
    bool sprite = false;
    // Goes through the plain node list because find returns only widgets. The flag keeps the
    // answer for the last Sprite child, so Sprite_glow has to be that one in the fixture.
    for (Node* c : root->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(c)) sprite = s->getName() == "Sprite_glow" && s->getContentSize() == Size(48, 40);
    EXPECT_TRUE(sprite);
    EXPECT_EQ(root->seekByTag(12)->getName(), "Button_spin");
}

// Hiding a button in one tree must not show in the other, which would happen if the loader handed
// out a shared tree for a path it had loaded before.
TEST_F(UiLayoutLoader, EveryLoadIsAFreshTree) {
    RefPtr<Widget> a = loader.widgetFromFile("ui/menu_bottom.csb");
    RefPtr<Widget> b = loader.widgetFromFile("ui/menu_bottom.csb");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    Widget* spinA = a->seekByName("Button_spin");
    spinA->setVisible(false);
    EXPECT_TRUE(b->seekByName("Button_spin")->isVisible());
}

TEST_F(UiLayoutLoader, MissingOrMalformedFilesGiveNoneAndSayWhy) {
    struct Case { const char* path; const char* reason; };
    const Case cases[] = {
        {"ui/nothere.csb", "layout ui/nothere.csb: file not found"},
        {"ui/broken.csb", "layout ui/broken.csb: Panel_1/B: \"tag\" must be an integer"},
        {"ui/truncated.csb", "layout ui/truncated.csb: not valid JSON"},
    };
    for (const auto& c : cases) {
        // A new capture for each path, so that a message logged for one cannot satisfy the check
        // for the next.
        LogCapture logs;
        EXPECT_EQ(loader.widgetFromFile(c.path), nullptr) << c.path;
        EXPECT_TRUE(logs.contains(c.reason)) << c.path << " logged: " << (logs.lines().empty() ? "" : logs.lines()[0]);
    }
    LogCapture logs;
    // Sprite is a kind the format knows, so this gets through parsing and is refused only when the
    // tree is built, as a sprite is no widget. The second argument stands in the message where a
    // file's path would.
    EXPECT_EQ(loader.widgetFromJsonString(R"({"root":{"type":"Sprite"}})", "inline"), nullptr);
    EXPECT_TRUE(logs.contains("layout inline: the root must be a widget"));
}

TEST_F(UiLayoutLoader, RoundTripThroughTheFormatKeepsTheTree) {
    RefPtr<Widget> a = loader.widgetFromFile("ui/menu_bottom.csb");
    ASSERT_NE(a, nullptr);
    // These two changes are made after loading, so the description has to come from the live tree
    // and not from the file.
    a->seekByName("Button_spin")->setBright(false);
    static_cast<LoadingBar*>(a->seekByName("LoadingBar_exp"))->setPercent(77);
    std::string text = writeLayout(LayoutLoader::describeLayout(a.get()));
    RefPtr<Widget> b = loader.widgetFromJsonString(text, "round trip");
    ASSERT_NE(b, nullptr) << text;
    // The reloaded tree describes itself identically.
    EXPECT_EQ(writeLayout(LayoutLoader::describeLayout(b.get())), text);
    EXPECT_FALSE(b->seekByName("Button_spin")->isBright());
    EXPECT_FLOAT_EQ(static_cast<LoadingBar*>(b->seekByName("LoadingBar_exp"))->getPercent(), 77.f);
    // This size came from the layout because the picture is missing, so it survives only if the
    // description writes it out.
    EXPECT_EQ(b->seekByName("Image_right")->getContentSize(), Size(20, 30));
    EXPECT_EQ(static_cast<ScrollView*>(b->seekByName("ScrollView_list"))->getInnerContainerSize(), Size(200, 300));
}

// Runs the whole way from a layout file to a tap listener: the loaded tree goes into a layer, the
// layer into the driver's scene, and taps are sent at points on the screen.
TEST_F(UiLayoutLoader, LoadedLayoutIsTappableThroughTheDriver) {
    HeadlessDriver driver;
    driver.stepFrames(1);
    Widget* root = loader.widgetFromFile("ui/menu_bottom.csb");
    ASSERT_NE(root, nullptr);
    auto* g = UILayer::create();
    g->setTouchPriority(1);
    g->addWidget(root);
    driver.scene()->addChild(g);
    std::vector<std::string> taps;
    auto record = [&taps](Ref* s, Widget::TouchEventType t) {
        // Only the end of a touch is recorded, so one tap gives one entry for each listener it
        // reaches.
        if (t == Widget::TouchEventType::ENDED) {
            auto* w = static_cast<Widget*>(s);
            // The parent's name is needed because two widgets are called Image_right. The cast
            // holds as all three listeners sit on widgets whose parent is a widget.
            taps.push_back(static_cast<Widget*>(w->getParent())->getName() + "/" + w->getName());
        }
    };
    // The auto button's own touchable image sits over its left part; the
    // bet box's image of the same name is not touchable.
    Widget* autoRight = Helper::seekWidgetByName(g->getWidgetByName("Button_auto"), "Image_right");
    for (Widget* w : {g->getWidgetByName("Button_spin"), g->getWidgetByName("Button_auto"), autoRight})
        w->addTouchEventListener(record);
    driver.tapAndStep(Vec2(1200, 60));
    driver.tapAndStep(Vec2(920, 60));
    // The point is given in the image's own space and converted, so it follows the image if the
    // layout moves it.
    driver.tapAndStep(autoRight->convertToWorldSpace(Vec2(10, 15)));
    // Three taps give exactly three entries, so the tap on the image did not also reach the
    // listener of the button beneath it.
    EXPECT_EQ(taps, (std::vector<std::string>{"Panel_20/Button_spin", "Panel_20/Button_auto", "Button_auto/Image_right"}));
}
