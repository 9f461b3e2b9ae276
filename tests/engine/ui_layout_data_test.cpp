// The layout format: parsing, error reasons, writing back, name listing.
#include "engine/ui/LayoutData.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::ui;

namespace {

// One sample shared by the tests below, with ten widgets of ten kinds. The tests pick children by
// index and check the totals, so adding, removing or moving a widget here means changing the
// indexes and the counts of 8 and 10.
const char* kMenu = R"({
  "version": 1,
  "root": {
    "type": "Panel", "name": "Panel_20", "size": [1400, 780], "touchEnabled": false,
    "backgroundColor": [0, 0, 0], "backgroundOpacity": 190, "clipping": true,
    "children": [
      { "type": "Button", "name": "Button_spin", "tag": 7, "position": [700.5, 60], "anchor": [0.5, 0.5],
        "texture": "ui/menu_bottom/spin.png", "pressed": "ui/menu_bottom/spin_p.png",
        "disabled": "ui/menu_bottom/spin_d.png", "z": 3, "scale": [1.2, 0.8], "rotation": 15,
        "children": [ { "type": "TextAtlas", "name": "AtlasLabel_auto", "text": "25",
                        "charMap": "ui/images/number/n.png", "cellSize": [25, 40], "startChar": "0" } ] },
      { "type": "ImageView", "name": "Image_bg", "texture": "ui/menu_bottom/bg.png", "scale9": true,
        "capInsets": [10, 10, 20, 20], "size": [300, 90], "visible": false, "opacity": 128 },
      { "type": "Text", "name": "Text_tip", "text": "Hello", "font": "Arial", "fontSize": 24,
        "textColor": [255, 200, 0], "textArea": [490, 0] },
      { "type": "CheckBox", "name": "CheckBox_1", "background": "a.png", "cross": "b.png", "selected": true,
        "enabled": false, "bright": false },
      { "type": "ScrollView", "name": "ScrollView_1", "size": [400, 200], "innerSize": [400, 800],
        "direction": "vertical", "bounce": true },
      { "type": "LoadingBar", "name": "LoadingBar_exp", "texture": "ui/menu_top/exp.png", "percent": 42.5 },
      { "type": "TextField", "name": "TextField_name", "placeholder": "Name", "maxLength": 50, "password": true },
      { "type": "TextBMFont", "name": "BitmapLabel_18", "text": "1,000", "fntFile": "ui/menu_bottom/goldNum.fnt",
        "color": [10, 20, 30] }
    ]
  }
})";

} // namespace

// Checks values that differ from one another, so a property read into the wrong field shows up.
// The has-flags tell a value that was given from one left at its default.
TEST(UiLayoutData, ParsesEveryPropertyKind) {
    LayoutDesc l;
    std::string err;
    ASSERT_TRUE(parseLayout(kMenu, l, err)) << err;
    const WidgetDesc& root = l.root;
    EXPECT_EQ(root.type, "Panel");
    // The flag is true while the value is false: the layout switched touch off explicitly, which
    // is not the same as leaving the key out.
    EXPECT_TRUE(root.hasTouchEnabled);
    EXPECT_FALSE(root.touchEnabled);
    EXPECT_TRUE(root.hasBackgroundColor);
    EXPECT_EQ(root.backgroundOpacity, 190);
    EXPECT_TRUE(root.clipping);
    // Stops the test here if the count is wrong, as the indexing below would otherwise run past
    // the end.
    ASSERT_EQ(root.children.size(), 8u);

    const WidgetDesc& spin = root.children[0];
    EXPECT_EQ(spin.tag, 7);
    EXPECT_EQ(spin.position, Vec2(700.5f, 60.f));
    EXPECT_TRUE(spin.hasAnchor);
    // Button_spin gives an anchor but no size, so the two flags have to differ.
    EXPECT_FALSE(spin.hasSize);
    EXPECT_EQ(spin.z, 3);
    // 1.2 and 0.8 have no exact binary form, hence the tolerant comparison; 700.5 above has one
    // and can be compared exactly.
    EXPECT_FLOAT_EQ(spin.scaleX, 1.2f);
    EXPECT_FLOAT_EQ(spin.scaleY, 0.8f);
    EXPECT_EQ(spin.disabled, "ui/menu_bottom/spin_d.png");
    ASSERT_EQ(spin.children.size(), 1u);
    EXPECT_EQ(spin.children[0].cellSize, Size(25, 40));
    EXPECT_EQ(spin.children[0].startChar, "0");

    EXPECT_EQ(root.children[1].capInsets, Rect(10, 10, 20, 20));
    EXPECT_FALSE(root.children[1].visible);
    EXPECT_EQ(root.children[2].textColor, Color3B(255, 200, 0));
    // A zero height is accepted; a size is refused only when it is negative, as the bad input
    // cases show.
    EXPECT_EQ(root.children[2].textArea, Size(490, 0));
    EXPECT_FALSE(root.children[3].enabled);
    EXPECT_FALSE(root.children[3].bright);
    EXPECT_TRUE(root.children[3].selected);
    EXPECT_EQ(root.children[4].innerSize, Size(400, 800));
    EXPECT_FLOAT_EQ(root.children[5].percent, 42.5f);
    EXPECT_TRUE(root.children[6].password);
    EXPECT_EQ(root.children[7].color, Color3B(10, 20, 30));
}

TEST(UiLayoutData, WriteThenParseGivesTheSameDescription) {
    LayoutDesc a;
    std::string err;
    ASSERT_TRUE(parseLayout(kMenu, a, err)) << err;
    // Both the indented and the compact form have to survive the round trip.
    for (bool pretty : {true, false}) {
        std::string text = writeLayout(a, pretty);
        LayoutDesc b;
        ASSERT_TRUE(parseLayout(text, b, err)) << err << "\n" << text;
        // Writing is deterministic, so equal text means equal descriptions.
        EXPECT_EQ(writeLayout(b, pretty), text);
        // Equal text would not reveal digits lost in the first writing, since both texts would
        // lack them. Comparing with the first parse and with known numbers does.
        EXPECT_EQ(b.root.children[0].scaleX, a.root.children[0].scaleX);
        EXPECT_EQ(b.root.children[5].percent, 42.5f);
        EXPECT_EQ(b.root.children[0].position, Vec2(700.5f, 60.f));
    }
    // Defaults are left out.
    std::string text = writeLayout(a, false);
    // The search strings have no space after the colon, so they fit the compact form only.
    // Image_bg is the one widget that sets visible, and it sets it to false.
    EXPECT_EQ(text.find("\"visible\":true"), std::string::npos);
    EXPECT_NE(text.find("\"visible\":false"), std::string::npos);
}

// Each row has a single mistake and a fragment of the message it must give. Widgets are named by
// their path from the root, and one without a name by its index counted from zero: the second
// child of P, having no name, is reported as P/#1.
TEST(UiLayoutData, BadInputNamesTheWidgetAndTheReason) {
    struct Case { const char* json; const char* expect; };
    const Case cases[] = {
        {"", "not valid JSON"},
        {"[1]", "must be an object"},
        {R"({"root": {"type":"Panel"}, "extra": 1})", "\"extra\" is not a document property"},
        {R"({"version": 2, "root": {"type":"Panel"}})", "\"version\" must be 1"},
        {R"({"version": 1})", "\"root\" is missing"},
        {R"({"root": {"name":"P"}})", "P: \"type\" is missing"},
        {R"({"root": {"type":"Slider","name":"P"}})", "unknown widget kind \"Slider\""},
        {R"({"root": {"type":"Panel","name":"P","children":[{"type":"Button","name":"B","tag":"3"}]}})",
         "P/B: \"tag\" must be an integer"},
        {R"({"root": {"type":"Panel","name":"P","children":[{"type":"Button"},{"type":"Text","colour":[1,2,3]}]}})",
         "P/#1: \"colour\" is not a layout property"},
        {R"({"root": {"type":"Panel","size":[10]}})", "\"size\" must be an array of 2 numbers"},
        {R"({"root": {"type":"Panel","size":[10,-1]}})", "\"size\" must not be negative"},
        {R"({"root": {"type":"Panel","backgroundColor":[0,0,256]}})", "out of range 0..255"},
        {R"({"root": {"type":"LoadingBar","percent":101}})", "within 0..100"},
        {R"({"root": {"type":"TextAtlas","startChar":"01"}})", "one character"},
        {R"({"root": {"type":"ScrollView","direction":"up"}})", "\"direction\" must be one of"},
        {R"({"root": {"type":"Panel","children":{}}})", "\"children\" must be an array"},
    };
    for (const auto& c : cases) {
        LayoutDesc l;
        // A marker that would be lost if the parser wrote to the output before it had accepted the
        // whole document.
        l.root.name = "untouched";
        std::string err;
        EXPECT_FALSE(parseLayout(c.json, l, err)) << c.json;
        // Looks for a fragment, so the wording around it may change without breaking the test.
        EXPECT_NE(err.find(c.expect), std::string::npos) << "json: " << c.json << "\nerror: " << err;
        EXPECT_EQ(l.root.name, "untouched") << "a failed parse must leave the output alone";
    }
}

TEST(UiLayoutData, DeepNestingIsRefusedNotOverflowed) {
    std::string json = R"({"root":)";
    // Each pass opens an object and a children array, and the second loop closes both. The result
    // is well-formed JSON with 201 nodes inside one another, so depth is the only reason left to
    // refuse it.
    for (int i = 0; i < 200; ++i) json += R"({"type":"Node","children":[)";
    json += R"({"type":"Node"})";
    for (int i = 0; i < 200; ++i) json += "]}";
    json += "}";
    LayoutDesc l;
    std::string err;
    EXPECT_FALSE(parseLayout(json, l, err));
    // Checks the reason too, since a slip in building the string would also make the parse fail.
    EXPECT_NE(err.find("nests deeper"), std::string::npos) << err;
}

// A widget comes before its children, and those come before its next sibling, so the label inside
// Button_spin is listed ahead of Image_bg. The ten names are the root, its eight children and that
// label. Depth counts the steps down from the root, which makes the label 2.
TEST(UiLayoutData, ListsNamesWithPathsInTreeOrder) {
    LayoutDesc l;
    std::string err;
    ASSERT_TRUE(parseLayout(kMenu, l, err)) << err;
    auto names = listWidgetNames(l);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0].path, "Panel_20");
    EXPECT_EQ(names[1].path, "Panel_20/Button_spin");
    EXPECT_EQ(names[2].path, "Panel_20/Button_spin/AtlasLabel_auto");
    EXPECT_EQ(names[2].type, "TextAtlas");
    EXPECT_EQ(names[2].depth, 2);
    EXPECT_EQ(names[3].path, "Panel_20/Image_bg");
}
