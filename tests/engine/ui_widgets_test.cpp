// Widget kinds: clone, scoped lookups, child placement, text metrics,
// lists, inputs and the per-widget shader.
#include "engine/media/Shader.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayer.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::ui;
using engine::test::HeadlessDriver;

namespace {

// Returns the widget so that it can be named inside an addChild call. With no tag given, the tag
// is set to -1.
Widget* named(Widget* w, const std::string& n, int tag = -1) {
    w->setName(n);
    w->setTag(tag);
    return w;
}

// Two branches holding the same names, as real layouts do.
Layout* repeatedNames() {
    // Each branch is Image_frame, then Panel_x, then Text_v with tag 40. A lookup that leaves its
    // subtree would still find a widget of the right name, so the tests need something more than
    // names to tell the branches apart.
    auto* root = Layout::create();
    root->setName("root");
    for (const char* branch : {"Image_youwin_bg", "Button_auto"}) {
        Widget* b = named(ImageView::create(), branch);
        root->addChild(b);
        Widget* frame = named(ImageView::create(), "Image_frame");
        // Marks the frame with its branch name. The pointer refers to a string literal, so it
        // stays valid after this function returns. The const_cast is there for the setter's
        // parameter, and readers cast back to const char*.
        frame->setUserData(const_cast<char*>(branch));
        b->addChild(frame);
        Widget* deep = named(Layout::create(), "Panel_x");
        frame->addChild(deep);
        deep->addChild(named(Text::create(), "Text_v", 40));
    }
    return root;
}

} // namespace

TEST(UiWidgets, LookupsAreScopedToTheGivenSubtree) {
    // The RefPtr keeps the tree alive for the whole test, and with it the raw pointers taken
    // below.
    RefPtr<Layout> root = repeatedNames();
    Widget* youwin = Helper::getChildByName(root.get(), "Image_youwin_bg");
    Widget* autoBtn = Helper::getChildByName(root.get(), "Button_auto");
    ASSERT_NE(youwin, nullptr);
    ASSERT_NE(autoBtn, nullptr);
    Widget* f1 = Helper::seekWidgetByName(youwin, "Image_frame");
    Widget* f2 = Helper::seekWidgetByName(autoBtn, "Image_frame");
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    EXPECT_NE(f1, f2);
    // Checks the mark as well as the pointers, since both frames have the same name.
    EXPECT_STREQ(static_cast<const char*>(f2->getUserData()), "Button_auto");
    // Deep lookups find the first in tree order; direct lookups stay direct.
    EXPECT_EQ(root->seekByName("Image_frame"), f1);
    // Image_frame is two levels below the root, so the direct lookup gives null where seekByName
    // just found one.
    EXPECT_EQ(Helper::getChildByName(root.get(), "Image_frame"), nullptr);
    EXPECT_EQ(autoBtn->seekByName("Text_v"), Helper::seekWidgetByName(f2, "Text_v"));
    // Two steps up from Text_v, past Panel_x, must be the second branch's frame. That shows the
    // tag search stayed under the button.
    EXPECT_EQ(autoBtn->seekByTag(40)->getParent()->getParent(), f2);
    EXPECT_EQ(root->seekByName("nothing"), nullptr);
    EXPECT_EQ(Helper::seekWidgetByName(nullptr, "x"), nullptr);
    // A scroll view's items count as its children.
    auto* sv = ScrollView::create();
    root->addChild(sv);
    sv->addChild(named(Button::create(), "Button_row", 7));
    EXPECT_NE(Helper::getChildByName(sv, "Button_row"), nullptr);
    EXPECT_EQ(Helper::getChildByTag(sv, 7), Helper::getChildByName(sv, "Button_row"));
    // A search from the root also goes down into the scroll view's items.
    EXPECT_EQ(root->seekByTag(7)->getName(), "Button_row");
}

TEST(UiWidgets, PathLookupsStepThroughDirectChildren) {
    RefPtr<Layout> root = repeatedNames();
    struct Case { const char* path; const char* expectParent; };
    const Case cases[] = {
        {"Button_auto/Image_frame", "Button_auto"},
        {"Image_youwin_bg/Image_frame", "Image_youwin_bg"},
        {"**/Panel_x/Text_v", "Panel_x"},
        {"Image_frame", nullptr},              // not a direct child of the root
        {"Button_auto/Text_v", nullptr},      // not a direct child of the button
        {"Button_auto//Image_frame", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        Widget* w = Helper::seekWidgetByPath(root.get(), c.path);
        // A null expectParent marks a path that must not resolve. The other cases compare the
        // parent's name, and the ASSERT stops the test before a null result is used.
        if (!c.expectParent) {
            EXPECT_EQ(w, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(w, nullptr) << c.path;
        EXPECT_EQ(static_cast<Widget*>(w->getParent())->getName(), c.expectParent) << c.path;
    }
    EXPECT_STREQ(static_cast<const char*>(Helper::seekWidgetByPath(root.get(), "Button_auto/Image_frame")->getUserData()),
                 "Button_auto");
    // The centre in world space, through scale and anchor.
    auto* w = Layout::create();
    w->setContentSize(Size(100, 40));
    w->setAnchorPoint(Vec2(0.5f, 0.5f));
    w->setPosition(Vec2(300, 200));
    w->setScale(2.f);
    RefPtr<Layout> keep(w);
    // The widget has no parent, so its position is already in world space. Scaled to 200 × 80
    // about its middle anchor, it covers 200 to 400 by 160 to 240, with its centre still at (300,
    // 200).
    EXPECT_TRUE(Helper::worldCenter(w).fuzzyEquals(Vec2(300, 200)));
}

TEST(UiWidgets, CloneCopiesTheTreeAndPropertiesButNotListeners) {
    auto* row = Layout::create();
    row->setName("Panel_item");
    row->setContentSize(Size(300, 80));
    row->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    row->setBackGroundColor(Color3B(1, 2, 3));
    row->setBackGroundColorOpacity(190);
    row->setTouchEnabled(true);
    auto* btn = Button::create("media/none.png", "p.png", "d.png");
    btn->setName("Button_get");
    btn->setPosition(Vec2(250, 40));
    btn->setTag(9);
    btn->setBright(false);
    // Gives the button a program of its own, so the copy can be checked for the shader as well as
    // for the plain properties.
    btn->setGLProgram(ShaderCache::getInstance().getGLProgram(ShaderCache::kGray));
    row->addChild(btn, 3);
    auto* label = TextBMFont::create("1,000", "ui/missing.fnt");
    label->setName("BitmapLabel_18");
    btn->addChild(label);
    auto* box = CheckBox::create("a.png", "b.png");
    box->setSelected(true);
    row->addChild(named(box, "CheckBox_1"));
    row->addChild(Node::create());   // a plain node: left out of the copy
    auto* glow = Sprite::create("ui/mail/glow.png");
    glow->setName("Sprite_glow");
    glow->setPosition(Vec2(5, 6));
    row->addChild(glow);
    // An edit box makes its own background sprite when created, so cloning must not also copy that
    // sprite as an ordinary child. The child count checked below catches a doubled one.
    auto* box2 = EditBox::create(Size(120, 40), "ui/mail/input.png");
    box2->setName("EditBox_note");
    box2->setPlaceHolder("note");
    row->addChild(box2);
    // Goes up if the model's listener runs. It has to stay at zero through the cloning and the
    // changes to the copy.
    int calls = 0;
    btn->addTouchEventListener([&](Ref*, Widget::TouchEventType) { ++calls; });

    RefPtr<Widget> copy = row->clone();
    auto* c = dynamic_cast<Layout*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getContentSize(), Size(300, 80));
    EXPECT_EQ(c->getBackGroundColor(), Color3B(1, 2, 3));
    EXPECT_EQ(c->getBackGroundColorOpacity(), 190);
    EXPECT_TRUE(c->isTouchEnabled());
    // Five children were added to the row and the plain node is dropped, which leaves four. The
    // bitmap label is not counted here because it belongs to the button.
    EXPECT_EQ(c->getChildrenCount(), 4u);
    Sprite* cg = nullptr;
    // The sprite is picked out of the raw child list by type.
    for (Node* n : c->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(n)) cg = s;
    ASSERT_NE(cg, nullptr);
    EXPECT_NE(cg, glow);
    EXPECT_EQ(cg->getFileName(), "ui/mail/glow.png");
    EXPECT_EQ(cg->getPosition(), Vec2(5, 6));
    auto* ce = dynamic_cast<EditBox*>(Helper::getChildByName(c, "EditBox_note"));
    ASSERT_NE(ce, nullptr);
    EXPECT_EQ(ce->getPlaceHolder(), "note");
    EXPECT_EQ(ce->getChildrenCount(), 1u);   // one background, not two
    EXPECT_EQ(ce->getBackgroundSprite()->getFileName(), "ui/mail/input.png");
    auto* cb = dynamic_cast<Button*>(Helper::getChildByName(c, "Button_get"));
    ASSERT_NE(cb, nullptr);
    EXPECT_NE(cb, btn);
    EXPECT_EQ(cb->getPosition(), Vec2(250, 40));
    EXPECT_EQ(cb->getTag(), 9);
    EXPECT_EQ(cb->getLocalZOrder(), 3);
    EXPECT_EQ(cb->getPressedFile(), "p.png");
    EXPECT_FALSE(cb->isBright());
    EXPECT_TRUE(cb->isGray());
    // Listeners are left behind, so code that clones a model row must attach its own to each copy.
    EXPECT_FALSE(cb->hasTouchEventListener());
    auto* cl = dynamic_cast<TextBMFont*>(Helper::getChildByName(cb, "BitmapLabel_18"));
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->getString(), "1,000");
    EXPECT_EQ(cl->getContentSize(), label->getContentSize());
    EXPECT_TRUE(dynamic_cast<CheckBox*>(Helper::getChildByName(c, "CheckBox_1"))->isSelected());
    // The copy is independent of the model.
    cl->setString("5");
    EXPECT_EQ(label->getString(), "1,000");
    EXPECT_EQ(calls, 0);
}

TEST(UiWidgets, ClonedListKeepsItsItems) {
    auto* list = ListView::create();
    list->setContentSize(Size(200, 100));
    for (int i = 0; i < 3; ++i) {
        auto* item = Layout::create();
        item->setContentSize(Size(200, 50));
        item->setName("item" + std::to_string(i));
        list->pushBackCustomItem(item);
    }
    RefPtr<Widget> copy = list->clone();
    auto* cl = dynamic_cast<ListView*>(copy.get());
    ASSERT_NE(cl, nullptr);
    // The items must be registered as items of the copy, once each. Copying them as loose
    // children, or twice, would give another count.
    ASSERT_EQ(cl->getItemCount(), 3u);
    EXPECT_EQ(cl->getItem(2)->getName(), "item2");
    // Three items of 50 with no margin set make 150, more than the view's 100, so the size comes
    // from the copied items and not from the view.
    EXPECT_EQ(cl->getInnerContainerSize(), Size(200, 150));
}

TEST(UiWidgets, ChildPlacementFromCornerOrAnchor) {
    // Same child position, different origins by parent kind.
    struct Case { const char* kind; Widget* parent; Vec2 expectWorld; };
    // Gives each parent the same size, anchor and position, so any difference in the results comes
    // from its kind.
    auto sized = [](Widget* w) {
        w->setContentSize(Size(100, 60));
        w->setAnchorPoint(Vec2(0.5f, 0.5f));
        w->setPosition(Vec2(500, 300));
        return w;
    };
    // The case table refers to these by index, so the order here must match its rows. The RefPtrs
    // own the widgets while the table holds raw pointers.
    RefPtr<Widget> keep[] = {sized(Layout::create()), sized(ImageView::create()), sized(Button::create()),
                             sized(Text::create()), sized(ScrollView::create()), sized(Widget::create())};
    // Bottom-left of a 100 × 60 widget anchored at its middle is (450, 270).
    const Case cases[] = {
        {"panel", keep[0].get(), Vec2(460, 280)},
        {"image", keep[1].get(), Vec2(510, 310)},
        {"button", keep[2].get(), Vec2(510, 310)},
        {"label", keep[3].get(), Vec2(510, 310)},
        {"scroll view", keep[4].get(), Vec2(460, 280 + 0)},
        {"plain widget", keep[5].get(), Vec2(460, 280)},
    };
    for (const auto& c : cases) {
        auto* child = Widget::create();
        // With a zero anchor the child's local (0, 0) is exactly its position, so its own size
        // cannot shift the result.
        child->setAnchorPoint(Vec2(0, 0));
        child->setPosition(Vec2(10, 10));
        c.parent->addChild(child);
        Vec2 world = child->convertToWorldSpace(Vec2(0, 0));
        EXPECT_TRUE(world.fuzzyEquals(c.expectWorld)) << c.kind << ": " << world.x << "," << world.y;
    }
}

TEST(UiWidgets, TextWrapsInItsAreaAndMeasuresItsHeight) {
    // ASCII glyphs advance half the size: 10 points at size 20.
    struct Case { const char* text; Size area; std::vector<std::string> lines; Size size; };
    // A zero area width means no wrapping, and a zero height means the height is measured at 20 a
    // line. At width 50 "aa bb" fits exactly, so "cc" starts a new line. At width 40 a word
    // without spaces is cut every four letters: three lines, 60 high. A set width or height is
    // reported as given, even when the text is smaller, and an empty string has no lines and no
    // height.
    const Case cases[] = {
        {"hello", Size(), {"hello"}, Size(50, 20)},
        {"hello world", Size(60, 0), {"hello", "world"}, Size(60, 40)},
        {"aa bb cc", Size(50, 0), {"aa bb", "cc"}, Size(50, 40)},
        {"abcdefghij", Size(40, 0), {"abcd", "efgh", "ij"}, Size(40, 60)},
        {"a\nb", Size(), {"a", "b"}, Size(10, 40)},
        {"one two", Size(200, 100), {"one two"}, Size(200, 100)},
        {"", Size(100, 0), {}, Size(100, 0)},
    };
    for (const auto& c : cases) {
        RefPtr<Text> t = Text::create(c.text, "Arial", 20);
        t->setTextAreaSize(c.area);
        EXPECT_EQ(t->getLines(), c.lines) << c.text;
        EXPECT_EQ(t->getContentSize(), c.size) << c.text << " -> " << t->getContentSize().width << "x"
                                               << t->getContentSize().height;
    }
    // An outline can be turned on for a label made without a font name.
    RefPtr<Text> stroked = Text::create("x", "", 24);
    stroked->enableOutline(Color3B(90, 90, 90), 1);
    EXPECT_TRUE(stroked->isOutlineEnabled());
    EXPECT_EQ(stroked->getOutlineColor(), Color3B(90, 90, 90));
}

TEST(UiWidgets, AtlasAndBitmapLabelWidths) {
    RefPtr<TextAtlas> a = TextAtlas::create("0", "ui/images/number/gamble_you_lose_num.png", 25, 40, "0");
    EXPECT_EQ(a->getContentSize(), Size(25, 40));
    // Seven cells of 25 make 175; the height stays at one cell.
    a->setString("1234567");
    EXPECT_EQ(a->getContentSize(), Size(175, 40));
    // Cell indexes count from the start character given at creation, here "0", so "1" is cell 1.
    EXPECT_EQ(a->getCellIndexes()[0], 1);
    a->setString("");
    EXPECT_EQ(a->getContentSize().width, 0.f);

    RefPtr<TextBMFont> missing = TextBMFont::create("12,345", "ui/images/bmpTxt/goldNum.fnt");
    // Six characters, the comma included, at 20 each make 120.
    EXPECT_EQ(missing->getContentSize(), Size(120, 30));
    // The path is built from the source directory macro, so the test does not depend on the
    // working directory. The size expected below comes from this fixture and has to change along
    // with it.
    RefPtr<TextBMFont> real =
        TextBMFont::create("10", std::string(TM_SOURCE_DIR) + "/tests/engine/fixtures/media/digits.fnt");
    EXPECT_EQ(real->getContentSize(), Size(31, 36));
}

TEST(UiWidgets, ListViewStacksItemsAndRefreshesAfterResize) {
    RefPtr<ListView> list = ListView::create();
    list->setContentSize(Size(200, 100));
    list->setItemsMargin(10);
    Layout* items[3];
    for (auto*& it : items) {
        it = Layout::create();
        it->setContentSize(Size(200, 40));
        list->pushBackCustomItem(it);
    }
    // 3 × 40 plus two margins of 10 is 140. Margins go between items and not around them. The y
    // axis points up, so the first item sits at 140 - 40 = 100 and the last at 0.
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 140));
    EXPECT_EQ(items[0]->getPosition(), Vec2(0, 100));   // top item at the top
    EXPECT_EQ(items[2]->getPosition(), Vec2(0, 0));
    items[0]->setContentSize(Size(200, 80));
    // An item's own resize is followed by refreshView, which lays the list out again: 80 + 10 + 40
    // + 10 + 40 = 180. The first item then starts at 180 - 80 = 100 and the second at 50.
    list->refreshView();
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 180));
    EXPECT_EQ(items[0]->getPosition(), Vec2(0, 100));
    EXPECT_EQ(items[1]->getPosition(), Vec2(0, 50));
    list->removeItem(0);
    EXPECT_EQ(list->getItemCount(), 2u);
    // Indexes close up after a removal, so the former third item is now at 1.
    EXPECT_EQ(list->getIndex(items[2]), 1);
    // A list shorter than its view still fills it from the top.
    list->removeAllItems();
    EXPECT_EQ(list->getItemCount(), 0u);
    // The inner container is not allowed to be shorter than the view, so an empty list reports the
    // view's own 100.
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 100));
    auto* small = Layout::create();
    small->setContentSize(Size(200, 30));
    list->pushBackCustomItem(small);
    // 100 - 30 = 70 puts the item's top edge at the top of the view. A lone item gets no margin.
    EXPECT_EQ(small->getPosition(), Vec2(0, 70));
    // An item removed behind the list's back is no longer an item.
    small->removeFromParent();
    EXPECT_EQ(list->getItemCount(), 0u);
}

TEST(UiWidgets, HorizontalListRunsLeftToRight) {
    RefPtr<ListView> list = ListView::create();
    // The direction is set before any item goes in, so the items are laid out sideways from the
    // start.
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    list->setContentSize(Size(100, 60));
    list->setItemsMargin(5);
    Button* items[3];
    for (auto*& b : items) {
        b = Button::create();   // anchored in the middle
        b->setContentSize(Size(50, 60));
        list->pushBackCustomItem(b);
    }
    EXPECT_EQ(list->getInnerContainerSize(), Size(160, 60));
    // The list allows for each item's anchor: the first button covers 0 to 50, so its middle is at
    // 25. The third starts at 2 × 55 = 110, so its middle is at 135.
    EXPECT_EQ(items[0]->getPosition(), Vec2(25, 30));
    EXPECT_EQ(items[2]->getPosition(), Vec2(135, 30));
    // The furthest the content can move is 100 - 160 = -60, so the -500 is cut to that.
    list->scrollBy(Vec2(-500, 40));   // vertical part ignored, stops at the end
    EXPECT_EQ(list->getInnerContainer()->getPosition(), Vec2(-60, 0));
}

TEST(UiWidgets, LoadingBarAndProgressClamp) {
    RefPtr<LoadingBar> bar = LoadingBar::create("ui/menu_top/exp.png", 50);
    EXPECT_EQ(bar->getPercent(), 50.f);
    for (float in : {-5.f, 150.f, 42.5f}) {
        bar->setPercent(in);
        // Expects 0 for -5, 100 for 150, and 42.5 unchanged.
        EXPECT_EQ(bar->getPercent(), std::min(100.f, std::max(0.f, in)));
    }
}

TEST(UiWidgets, TextFieldEventsAndLimits) {
    RefPtr<TextField> f = TextField::create("Name", "Arial", 24);
    std::vector<TextField::EventType> events;
    f->addEventListener([&](Ref*, TextField::EventType e) { events.push_back(e); });
    f->setMaxLength(4);
    EXPECT_TRUE(f->attachWithIME());
    // Attaching a field that is already attached returns false and adds no second attach event.
    EXPECT_FALSE(f->attachWithIME());
    f->insertText("ab");
    // Two places are left, so "c" and the two-byte "é" go in and "xyz" is dropped: four characters
    // in five bytes. The hex escape ends at the x; a following letter from a to f would be read as
    // part of it.
    f->insertText("c\xC3\xA9xyz");   // cut at 4 characters, not bytes
    f->insertText("q");              // full: no event
    EXPECT_EQ(f->getString(), "abc\xC3\xA9");
    // Deleting removes a whole character, here both bytes of the "é", so the string is not left
    // with half a sequence.
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "abc");
    // Setting the text from code adds no event, and it leaves the field empty for the next call.
    f->setString("");
    f->deleteBackward();             // nothing to delete: no event
    f->detachWithIME();
    using E = TextField::EventType;
    EXPECT_EQ(events, (std::vector<E>{E::ATTACH_WITH_IME, E::INSERT_TEXT, E::INSERT_TEXT, E::DELETE_BACKWARD,
                                      E::DETACH_WITH_IME}));
    f->setPasswordEnabled(true);
    f->setString("pw1");
    // One bullet for each of the three characters; a bullet takes three bytes in UTF-8.
    EXPECT_EQ(f->getShownString(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST(UiWidgets, EditBoxTakesTapsAtItsPriorityAndTypedText) {
    HeadlessDriver driver;
    driver.stepFrames(1);
    // Writes every callback to one list, so the test checks their order as well as their number.
    // The changed entry also carries the text.
    struct Delegate : EditBoxDelegate {
        std::vector<std::string> calls;
        void editBoxEditingDidBegin(EditBox*) override { calls.push_back("begin"); }
        void editBoxTextChanged(EditBox*, const std::string& t) override { calls.push_back("changed " + t); }
        void editBoxReturn(EditBox*) override { calls.push_back("return"); }
        void editBoxEditingDidEnd(EditBox*) override { calls.push_back("end"); }
    } delegate;
    EditBox* box = EditBox::create(Size(300, 50), "ui/loginAccountPanel/input.png");
    box->setAnchorPoint(Vec2(0, 0));
    box->setPosition(Vec2(100, 100));
    box->setFont("fonts/American_Typewriter.ttf", 30);
    box->setPlaceHolder("E-mail");
    box->setPlaceholderFontColor(Color3B(196, 196, 196));
    box->setMaxLength(50);
    box->setReturnType(EditBox::KeyboardReturnType::DONE);
    box->setInputMode(EditBox::InputMode::EMAIL_ADDRESS);
    box->setTouchPriority(-127);
    box->setDelegate(&delegate);
    // The background takes the box's size, whatever the size of its image.
    EXPECT_EQ(box->getBackgroundSprite()->getContentSize(), Size(300, 50));
    // With no text entered, the placeholder is what is shown.
    EXPECT_EQ(box->getShownText(), "E-mail");

    // A full-screen group at -126 lies under the box's own -127 target.
    auto* cover = Layout::create();
    cover->setContentSize(Size(1386, 780));
    cover->setTouchEnabled(true);
    int coverTaps = 0;
    cover->addTouchEventListener([&](Ref*, Widget::TouchEventType t) {
        // Counting the ended phase alone makes one tap count once.
        if (t == Widget::TouchEventType::ENDED) ++coverTaps;
    });
    auto* g = UILayer::create();
    g->setTouchPriority(-126);
    g->addWidget(cover);
    // The box covers 100 to 400 by 100 to 150 within the cover. Its priority of -127 puts it ahead
    // of the group at -126 that it lives in, so a tap there opens the box and the cover hears
    // nothing.
    cover->addChild(box);   // inside the group's tree, still its own target
    driver.scene()->addChild(g);

    driver.tapAndStep(Vec2(150, 120));
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(coverTaps, 0);
    // Typing stands for a whole entry: the 60 letters are cut to the limit of 50, reported as one
    // change, and then return and end close the editing. That is why the box is no longer editing
    // afterwards.
    box->typeText(std::string(60, 'x'));
    EXPECT_EQ(box->getText().size(), 50u);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"begin", "changed " + std::string(50, 'x'), "return", "end"}));
    // This point is outside the box, so the box does not claim the touch and the cover gets its
    // first tap.
    driver.tapAndStep(Vec2(800, 600));
    EXPECT_EQ(coverTaps, 1);
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->setText("abc");
    EXPECT_EQ(box->getShownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST(UiWidgets, GreyProgramIsPerWidgetAndSurvivesAReload) {
    auto& cache = ShaderCache::getInstance();
    // The pointer is kept to compare with the one the cache gives after the reload.
    GLProgram* grey = cache.getGLProgram(ShaderCache::kGray);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(cache.getGLProgram(ShaderCache::kColor), nullptr);
    RefPtr<Button> parent = Button::create();
    auto* child = ImageView::create();
    parent->addChild(child);
    parent->setGLProgram(grey);
    EXPECT_TRUE(parent->isGray());
    EXPECT_FALSE(child->isGray());   // children keep their own program
    cache.reloadDefaultGLPrograms();
    // The reload must rebuild the program inside the same object. Widgets keep the pointer they
    // were given, so a new object would leave them with the old one.
    EXPECT_EQ(cache.getGLProgram(ShaderCache::kGray), grey);
    // The count is exact and the cache is a single shared instance, so this expects no earlier
    // reload of the program in the same run.
    EXPECT_EQ(grey->reloadCount(), 1);
    EXPECT_TRUE(parent->isGray());
    // Being grey follows from the program in use, so giving the button the colour program is all
    // it takes to undo it.
    parent->setGLProgram(cache.getGLProgram(ShaderCache::kColor));
    EXPECT_FALSE(parent->isGray());
}
