// Pixels at known places of scenes drawn off-screen. The frame is 1040 x 780
// with the 780-high design, so one design point is one pixel.
#include "engine/base/FileUtils.h"
#include "engine/media/Clipping.h"
#include "engine/media/DrawNode.h"
#include "engine/media/ProgressTimer.h"
#include "engine/media/Skeleton.h"
#include "engine/media/SkeletonData.h"
#include "engine/media/Sprite.h"
#include "engine/media/Texture.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/media/Shader.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace engine;

namespace {

constexpr int kW = 1040, kH = 780;
const Color4B kRed(255, 0, 0, 255), kBlue(0, 0, 255, 255), kGreen(0, 255, 0, 255);

// Alpha is not compared. The tolerance is inclusive and applies to each channel: with 3, a red of
// 252 still matches 255 and 251 does not.
bool near(const Color4B& a, const Color4B& b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string describe(const Color4B& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Shared ground for the pixel tests: a driver with a running scene, an off-screen renderer and a
// temporary folder for generated pictures. Drawing and time are separate here. at() and scan()
// draw the scene as it stands, and animation moves on only when a test steps the driver.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.str();
        renderer = render::Renderer::createOffscreen(kW, kH);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use renderer
        // without checking it.
        ASSERT_NE(renderer, nullptr);
        // Black is what background() returns and what the scans for lit pixels count as empty.
        renderer->setClearColor(Color3B(0, 0, 0));
    }
    void TearDown() override {
        renderer.reset();
        // The cache is a shared instance that outlives the fixture, so without this a later test
        // could meet textures loaded by this one.
        TextureCache::getInstance().removeAllTextures();
    }

    // A w x h picture of one colour, or painted by fn(x, y) (y from the top).
    std::string picture(const std::string& name, int w, int h, std::function<Color4B(int, int)> fn) {
        // Filled row by row from the top, so pixel (x, y) sits at index y * w + x and the vector
        // ends with w * h entries.
        std::vector<Color4B> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(fn(x, y));
        std::string path = dir + "/" + name;
        // EXPECT is used because the ASSERT macros need a function returning void. If the write
        // fails the test is marked failed, but the path is still returned.
        EXPECT_TRUE(render::writePng(path, w, h, px));
        return path;
    }
    std::string solid(const std::string& name, int w, int h, Color4B c) {
        return picture(name, w, h, [c](int, int) { return c; });
    }

    // Draws the whole scene again for each sample, so a change made since the last call is visible
    // without stepping a frame. Tests taking many samples of an unchanged scene can draw once and
    // read the renderer directly.
    Color4B at(float x, float y) {
        renderer->draw(driver.scene());
        return renderer->pixelAtDesign(Vec2(x, y));
    }
    Color4B background() const { return Color4B(0, 0, 0, 255); }

    // Every pixel matching pred, as design-space bounds (empty: none).
    struct Bounds {
        int count = 0;
        // The limits start inside out, so the first matching pixel sets all four. With no match
        // they stay that way, which is why tests assert on count before they trust the bounds.
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    };
    Bounds scan(std::function<bool(const Color4B&)> pred) {
        renderer->draw(driver.scene());
        Bounds b;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (!pred(renderer->pixel(x, y))) continue;
                ++b.count;
                // Gives the centre of the pixel with y turned to grow upwards: row 0 becomes 779.5
                // and row 779 becomes 0.5. Since centres are measured, a box 64 pixels wide has
                // maxX - minX of 63.
                float dx = float(x) + 0.5f, dy = float(kH - y) - 0.5f;
                b.minX = std::min(b.minX, dx), b.maxX = std::max(b.maxX, dx);
                b.minY = std::min(b.minY, dy), b.maxY = std::max(b.maxY, dy);
            }
        return b;
    }

    // Members are destroyed in reverse order, so the driver and its scene outlive the renderer and
    // the temporary folder.
    test::HeadlessDriver driver{Size(float(kW), float(kH))};
    tmtest::TempDir tmp{"render"};
    std::string dir;
    std::unique_ptr<render::Renderer> renderer;
};

// ---- transforms ---------------------------------------------------------------

struct PlacementCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    Vec2 anchor;
    float scaleX, scaleY, rotation;
    Vec2 parentPos;
    // Scales the child's position as well as its size. With the parent at (100, 50) and scale 0.5,
    // a child at (200, 300) lands at 100 + 100 = 200 and 50 + 150 = 200.
    float parentScale;
    std::vector<Vec2> inside;    // design points that must be red
    std::vector<Vec2> outside;   // and ones that must not
};

// GoogleTest finds this overload by argument type and prints the name in failure messages in place
// of the raw bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SpritePlacement : public RenderTest, public ::testing::WithParamInterface<PlacementCase> {};

// Places a 40 x 20 red picture at (200, 300) in its parent and samples points close to where its
// edges should fall. The points inside catch a picture that is shifted or too small, the points
// outside one that is too large.
TEST_P(SpritePlacement, ColouredSpriteLandsWhereItsTransformSays) {
    const PlacementCase& c = GetParam();
    Node* parent = Node::create();
    parent->setPosition(c.parentPos);
    parent->setScale(c.parentScale);
    driver.scene()->addChild(parent);
    Sprite* s = Sprite::create(solid("red.png", 40, 20, kRed));
    s->setAnchorPoint(c.anchor);
    s->setPosition(Vec2(200, 300));
    s->setScale(c.scaleX, c.scaleY);
    s->setRotation(c.rotation);
    parent->addChild(s);
    // One draw serves all the samples below, since nothing in the scene changes between them.
    renderer->draw(driver.scene());
    for (const Vec2& p : c.inside) {
        Color4B got = renderer->pixelAtDesign(p);
        EXPECT_TRUE(near(got, kRed)) << "at " << p.x << "," << p.y << " got " << describe(got);
    }
    for (const Vec2& p : c.outside) {
        Color4B got = renderer->pixelAtDesign(p);
        EXPECT_FALSE(near(got, kRed)) << "at " << p.x << "," << p.y << " got " << describe(got);
    }
}

// The points follow from the covered area. Centred, the picture spans x 180 to 220 and y 290 to
// 310. Turned by 90 degrees it spans x 190 to 210 and y 280 to 320, so (200, 318) is red and (218,
// 300) is not. Mirrored about its left edge it spans x 160 to 200. Under the half-size parent it
// is 20 x 10 about (200, 200).
INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePlacement,
    ::testing::Values(
        PlacementCase{"CentredAnchor", {0.5f, 0.5f}, 1, 1, 0, {0, 0}, 1,
                      {{200, 300}, {181, 291}, {219, 309}}, {{222, 300}, {200, 312}, {178, 300}}},
        PlacementCase{"CornerAnchor", {0.f, 0.f}, 1, 1, 0, {0, 0}, 1, {{201, 301}, {239, 319}},
                      {{198, 300}, {200, 298}, {242, 310}}},
        PlacementCase{"ScaledTwice", {0.5f, 0.5f}, 2, 2, 0, {0, 0}, 1, {{238, 300}, {200, 318}},
                      {{242, 300}, {200, 322}}},
        PlacementCase{"MirroredAboutTheAnchor", {0.f, 0.f}, -1, 1, 0, {0, 0}, 1, {{199, 301}, {162, 318}},
                      {{202, 310}}},
        PlacementCase{"RotatedClockwise", {0.5f, 0.5f}, 1, 1, 90, {0, 0}, 1, {{200, 318}, {200, 282}},
                      {{218, 300}, {182, 300}}},
        PlacementCase{"InsideAMovedScaledParent", {0.5f, 0.5f}, 1, 1, 0, {100, 50}, 0.5f,
                      {{200, 200}, {191, 196}}, {{200, 300}, {212, 200}}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// ---- visibility, opacity, order ------------------------------------------------

TEST_F(RenderTest, HiddenNodeAndEverythingBelowItDrawNothing) {
    Node* parent = Node::create();
    driver.scene()->addChild(parent);
    Sprite* a = Sprite::create(solid("red.png", 40, 40, kRed));
    a->setPosition(Vec2(100, 100));
    parent->addChild(a);
    Sprite* b = Sprite::create(solid("blue.png", 40, 40, kBlue));
    b->setPosition(Vec2(300, 100));
    driver.scene()->addChild(b);
    // Seeing red first shows that the black found later comes from hiding the parent and not from
    // a misplaced sprite.
    EXPECT_TRUE(near(at(100, 100), kRed));
    b->setVisible(false);
    EXPECT_TRUE(near(at(300, 100), background()));
    parent->setVisible(false);
    EXPECT_TRUE(near(at(100, 100), background()));
    // Looks at the whole frame, so anything a hidden node still drew at some other place would be
    // counted too.
    EXPECT_EQ(scan([](const Color4B& c) { return c.r > 10 || c.g > 10 || c.b > 10; }).count, 0);
}

TEST_F(RenderTest, OpacityBlendsOverWhatIsBelowAndCascadesOnlyWhenAsked) {
    auto* back = ui::Layout::create();
    back->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    back->setBackGroundColor(Color3B(0, 0, 255));
    // Wide enough to lie under both samples, at (100, 100) and (300, 100), so each blend is made
    // over blue.
    back->setContentSize(Size(400, 200));
    driver.scene()->addChild(back);
    Sprite* s = Sprite::create(solid("red.png", 40, 40, kRed));
    s->setPosition(Vec2(100, 100));
    s->setOpacity(128);
    back->addChild(s);
    // Opacity 128 is 128 / 255, about 0.502. Red gives 255 * 0.502 = 128 and the blue below keeps
    // 255 - 128 = 127.
    EXPECT_TRUE(near(at(100, 100), Color4B(128, 0, 127, 255), 4)) << describe(at(100, 100));

    // A half-transparent parent without cascading leaves its child opaque;
    // with cascading the child shows at the product.
    s->setOpacity(255);
    Node* holder = Node::create();
    // The holder has no picture of its own, so its opacity can show only through the child.
    holder->setOpacity(128);
    back->addChild(holder);
    Sprite* t = Sprite::create(solid("red2.png", 40, 40, kRed));
    t->setPosition(Vec2(300, 100));
    holder->addChild(t);
    EXPECT_TRUE(near(at(300, 100), kRed));
    holder->setCascadeOpacityEnabled(true);
    // The product is 255 * 128 / 255 = 128, so the child mixes with the blue just as the
    // half-transparent sprite did above.
    EXPECT_TRUE(near(at(300, 100), Color4B(128, 0, 127, 255), 4)) << describe(at(300, 100));
}

TEST_F(RenderTest, ZOrderDecidesWhatIsOnTop) {
    Node* parent = Sprite::create(solid("green.png", 200, 200, kGreen));
    parent->setPosition(Vec2(500, 400));
    driver.scene()->addChild(parent);
    Sprite* red = Sprite::create(solid("red.png", 60, 60, kRed));
    // Children are placed from the parent's bottom left corner. The 200 x 200 parent centred on
    // (500, 400) starts at (400, 300), so this centre falls on (500, 400) in the world.
    red->setPosition(Vec2(100, 100));
    parent->addChild(red, 1);
    Sprite* blue = Sprite::create(solid("blue.png", 60, 60, kBlue));
    blue->setPosition(Vec2(110, 100));
    parent->addChild(blue, 0);   // added later, lower z: below the red one
    // Red covers x 470 to 530 and blue 480 to 540. Both lie under x 500, where the order decides,
    // while x 535 is blue alone and shows that the blue sprite is drawn at all.
    EXPECT_TRUE(near(at(500, 400), kRed));
    EXPECT_TRUE(near(at(535, 400), kBlue));
    parent->reorderChild(blue, 2);
    // With z 2 blue now passes red at z 1.
    EXPECT_TRUE(near(at(500, 400), kBlue));
    // A child below zero is under its parent's own picture.
    parent->reorderChild(blue, -1);
    // Both children have to go below zero: with red left at 1 the sample would be red and say
    // nothing about the parent's picture.
    parent->reorderChild(red, -1);
    EXPECT_TRUE(near(at(500, 400), kGreen));
}

TEST_F(RenderTest, ColourTintsAndTheGreyProgramGreysOnlyItsOwnPicture) {
    // The tint multiplies the picture's colour, so a white picture shows the tint unchanged.
    Sprite* s = Sprite::create(solid("white.png", 40, 40, Color4B(255, 255, 255, 255)));
    s->setPosition(Vec2(100, 100));
    s->setColor(Color3B(255, 0, 0));
    driver.scene()->addChild(s);
    EXPECT_TRUE(near(at(100, 100), kRed));

    auto* img = ui::ImageView::create(solid("orange.png", 40, 40, Color4B(255, 128, 0, 255)));
    img->setPosition(Vec2(300, 100));
    driver.scene()->addChild(img);
    auto* child = ui::ImageView::create(solid("orange2.png", 10, 10, Color4B(255, 128, 0, 255)));
    img->addChild(child);   // placed from the image's anchor: its centre
    img->setGLProgram(ShaderCache::getInstance().getGLProgram(ShaderCache::kGray));
    // The image spans x 280 to 320 and y 80 to 120, and its 10 x 10 child only x 295 to 305 and y
    // 95 to 105. This point is therefore on the image and clear of the child.
    Color4B g = at(290, 110);
    // Grey means the three channels agree within 2. The lower limit of 60 keeps the black
    // background from passing as grey.
    EXPECT_TRUE(std::abs(g.r - g.g) <= 2 && std::abs(g.g - g.b) <= 2 && g.r > 60) << describe(g);
    // The child keeps its orange because a program set on a node is not handed down to its
    // children.
    EXPECT_TRUE(near(at(300, 100), Color4B(255, 128, 0, 255))) << describe(at(300, 100));
}

// ---- clipping ------------------------------------------------------------------

struct ClipCase {
    const char* name;
    // A clipping tree whose clip is (100, 100)-(150, 150) in the world; holder
    // is where the clipped child goes.
    std::function<Node*(Node*& holder)> make;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// Runs one check over several kinds of clipping node, so each kind has to produce the same 50 x 50
// clip.
class Clipping : public RenderTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, ClippedChildLeavesNoPixelOutsideTheClip) {
    Node* clip = nullptr;
    Node* root = GetParam().make(clip);
    driver.scene()->addChild(root);
    // A case sets the holder only when the clipped child belongs deeper in the tree. Otherwise the
    // root does the clipping and takes the child itself.
    if (!clip) clip = root;
    Sprite* big = Sprite::create(solid("green.png", 300, 300, kGreen));
    // Centred on the clip in the world whatever the clip node's own origin.
    big->setPosition(clip->convertToNodeSpace(Vec2(125, 125)));
    // The 300 x 300 picture spans -25 to 275 on both axes, well past the clip on all four sides,
    // so a side that fails to clip shows up in the bounds.
    clip->addChild(big);
    Bounds b = scan([](const Color4B& c) { return near(c, kGreen); });
    // Must be fatal: with no green pixel the bounds are still inside out and would pass the four
    // checks that follow.
    ASSERT_GT(b.count, 0);
    EXPECT_GE(b.minX, 100.f);
    EXPECT_LE(b.maxX, 150.f);
    EXPECT_GE(b.minY, 100.f);
    EXPECT_LE(b.maxY, 150.f);
    // A full clip is 50 * 50 = 2500 pixels. 48 * 48 = 2304 leaves room for losing a one-pixel rim
    // to edge rounding.
    EXPECT_GE(b.count, 48 * 48);   // and the inside is drawn
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Clipping,
    ::testing::Values(ClipCase{"RectangleNode",
                               [](Node*&) { return static_cast<Node*>(ClippingRectangleNode::create(Rect(100, 100, 50, 50))); }},
                      ClipCase{"StencilBounds",
                               [](Node*&) {
                                   Node* stencil = Node::create();
                                   stencil->setContentSize(Size(50, 50));
                                   // The stencil's position is relative to the clipping node, so
                                   // 50 + 50 puts its lower left corner at 100 in the world. It
                                   // has no picture, and its size alone gives the clip.
                                   stencil->setPosition(Vec2(50, 50));
                                   ClippingNode* c = ClippingNode::create(stencil);
                                   c->setPosition(Vec2(50, 50));
                                   return static_cast<Node*>(c);
                               }},
                      ClipCase{"ClippingLayout",
                               [](Node*&) {
                                   auto* l = ui::Layout::create();
                                   l->setContentSize(Size(50, 50));
                                   l->setPosition(Vec2(100, 100));
                                   // A layout has to be asked to clip, unlike the scroll view in
                                   // the next case, which clips with no such call.
                                   l->setClippingEnabled(true);
                                   return static_cast<Node*>(l);
                               }},
                      ClipCase{"ScrollViewItems",
                               [](Node*&) {
                                   auto* v = ui::ScrollView::create();
                                   v->setContentSize(Size(50, 50));
                                   v->setPosition(Vec2(100, 100));
                                   return static_cast<Node*>(v);
                               }},
                      ClipCase{"NestedClipsIntersect",
                               [](Node*& holder) {
                                   auto* outer = ClippingRectangleNode::create(Rect(100, 100, 200, 200));
                                   // Neither rectangle is the expected clip by itself. The outer
                                   // one covers 100 to 300 and the inner one 0 to 150, and only
                                   // their overlap is 100 to 150.
                                   auto* inner = ClippingRectangleNode::create(Rect(0, 0, 150, 150));
                                   outer->addChild(inner);
                                   // The child goes under the inner node so that both clips apply
                                   // to it.
                                   holder = inner;
                                   return static_cast<Node*>(outer);
                               }}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// ---- pictures ------------------------------------------------------------------

TEST_F(RenderTest, NineSliceKeepsItsCornersWhileTheMiddleStretches) {
    // 30 x 30: 10-pixel red corners, green edges, a blue centre.
    std::string file = picture("nine.png", 30, 30, [](int x, int y) {
        // ex marks the outer columns and ey the outer rows. A pixel in both is a corner, in just
        // one an edge, and in neither the centre.
        bool ex = x < 10 || x >= 20, ey = y < 10 || y >= 20;
        if (ex && ey) return Color4B(255, 0, 0, 255);
        if (ex || ey) return Color4B(0, 255, 0, 255);
        return Color4B(0, 0, 255, 255);
    });
    // The rectangle is the part that stretches, here the blue centre cell, which leaves 10 pixels
    // on each side as fixed borders.
    Scale9Sprite* s = Scale9Sprite::create(file, Rect(10, 10, 10, 10));
    // Plain stretching would make each corner 200 * 10 / 30, about 67 points wide, and 100 * 10 /
    // 30, about 33 high. The sample at x 115 below tells the two apart.
    s->setContentSize(Size(200, 100));
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(Vec2(100, 100));
    driver.scene()->addChild(s);
    // Corners stay 10 points whatever the size.
    for (Vec2 p : {Vec2(105, 105), Vec2(295, 105), Vec2(105, 195), Vec2(295, 195)})
        EXPECT_TRUE(near(at(p.x, p.y), kRed)) << p.x << "," << p.y << " " << describe(at(p.x, p.y));
    // Just past a corner is edge, where plain stretching would still be corner.
    EXPECT_TRUE(near(at(115, 105), kGreen)) << describe(at(115, 105));
    // This point is 5 points below the top edge at y 200, inside the 10-point border, and far from
    // both corners.
    EXPECT_TRUE(near(at(200, 195), kGreen));
    EXPECT_TRUE(near(at(200, 150), kBlue));
}

TEST_F(RenderTest, ButtonsShowThePictureOfTheirState) {
    auto* b = ui::Button::create(solid("n.png", 60, 40, kRed), solid("p.png", 60, 40, kBlue));
    b->setPosition(Vec2(200, 200));
    driver.scene()->addChild(b);
    EXPECT_TRUE(near(at(200, 200), kRed));
    b->setHighlighted(true);
    EXPECT_TRUE(near(at(200, 200), kBlue));
    b->setHighlighted(false);
    b->setBright(false);   // no disabled picture: the normal one in grey
    Color4B g = at(200, 200);
    // The normal picture is pure red, so equal channels can come only from greying it. The limit
    // of 40 rules out the black background.
    EXPECT_TRUE(g.r == g.g && g.g == g.b && g.r > 40) << describe(g);
}

TEST_F(RenderTest, BarsShowTheirShare) {
    // Centred on (200, 200) the bar spans x 150 to 250. Half of it from the left ends at x 200, so
    // 160 is filled and 240 is empty, and filling from the right swaps the two.
    auto* bar = ui::LoadingBar::create(solid("bar.png", 100, 20, kGreen), 50.f);
    bar->setPosition(Vec2(200, 200));
    driver.scene()->addChild(bar);
    EXPECT_TRUE(near(at(160, 200), kGreen));
    EXPECT_TRUE(near(at(240, 200), background()));
    bar->setDirection(ui::LoadingBar::Direction::RIGHT);
    EXPECT_TRUE(near(at(240, 200), kGreen));
    EXPECT_TRUE(near(at(160, 200), background()));

    ProgressTimer* pt = ProgressTimer::create(Sprite::create(solid("exp.png", 100, 20, kBlue)));
    pt->setType(ProgressTimer::Type::BAR);
    pt->setMidpoint(Vec2(0, 0));
    // The bar grows along x only, starting from the midpoint at the left. A quarter of 100 points
    // fills x 400 to 425, which puts 410 inside and 440 outside.
    pt->setBarChangeRate(Vec2(1, 0));
    pt->setPercentage(25.f);
    pt->setAnchorPoint(Vec2(0, 0));
    pt->setPosition(Vec2(400, 400));
    driver.scene()->addChild(pt);
    EXPECT_TRUE(near(at(410, 410), kBlue));
    EXPECT_TRUE(near(at(440, 410), background()));
}

TEST_F(RenderTest, DrawNodeLinesDotsAndPolygons) {
    DrawNode* d = DrawNode::create();
    d->drawSegment(Vec2(100, 100), Vec2(300, 100), 10.f, Color4F(1, 0, 0, 1));
    // A round dot is told from a square one by its diagonal: (510, 510) is about 14 points from
    // the centre and inside the radius of 20, while (517, 517) is about 24 away. A 40-point square
    // would cover both.
    d->drawDot(Vec2(500, 500), 20.f, Color4F(0, 0, 1, 1));
    d->drawPolygon({{600, 100}, {700, 100}, {700, 200}, {600, 200}}, Color4F(0, 1, 0, 1), 0.f, Color4F());
    driver.scene()->addChild(d);
    EXPECT_TRUE(near(at(200, 100), kRed));
    EXPECT_TRUE(near(at(200, 103), kRed));
    // With the point 3 off the axis red and the point 10 off not, the line has width but stays
    // within its limits.
    EXPECT_FALSE(near(at(200, 110), kRed));
    EXPECT_TRUE(near(at(510, 510), kBlue));
    EXPECT_FALSE(near(at(517, 517), kBlue));
    EXPECT_TRUE(near(at(650, 150), kGreen));
}

// ---- text ----------------------------------------------------------------------

TEST_F(RenderTest, TextDrawsInsideItsWrapAreaWithItsOutline) {
    if (render::findFontFile().empty()) GTEST_SKIP() << "no TrueType font on this machine";
    auto* t = ui::Text::create("The quick brown fox jumps over the lazy dog again and again", "", 24);
    // Lines wrap at 200 points. The zero height sets no limit, so the box below takes its height
    // from the wrapped lines.
    t->setTextAreaSize(Size(200, 0));
    t->setTextColor(Color3B(255, 255, 0));
    t->setAnchorPoint(Vec2(0, 0));
    t->setPosition(Vec2(300, 200));
    t->enableOutline(Color3B(0, 0, 255), 2);
    driver.scene()->addChild(t);
    // Fatal, because text on a single line would make the checks on wrapping and ink height
    // meaningless.
    ASSERT_GT(t->getLines().size(), 1u);
    const Rect box = t->getBoundingBox();
    // Takes only strongly yellow pixels. The blue outline and the soft edges where the colours mix
    // are left out, so the bounds are those of the letters themselves.
    Bounds ink = scan([](const Color4B& c) { return c.r > 200 && c.g > 200 && c.b < 80; });
    ASSERT_GT(ink.count, 200);
    EXPECT_GE(ink.minX, box.getMinX());
    EXPECT_LE(ink.maxX, box.getMaxX());
    // The lower side alone has 2 points of slack, so ink may reach slightly below the box there.
    EXPECT_GE(ink.minY, box.getMinY() - 2.f);
    EXPECT_LE(ink.maxY, box.getMaxY());
    // Text on more than one line, and the outline around it.
    EXPECT_GT(ink.maxY - ink.minY, 30.f);
    // Counts strong blue with little red, a colour that only the outline puts in this scene.
    EXPECT_GT(scan([](const Color4B& c) { return c.b > 200 && c.r < 80; }).count, 100);
}

TEST_F(RenderTest, BitmapAndAtlasLabelsDrawFromTheirFiles) {
    // A character map of three 10 x 20 cells: '0' red, '1' green, '2' blue.
    std::string map = picture("digits.png", 30, 20, [](int x, int) {
        return x < 10 ? Color4B(255, 0, 0, 255) : x < 20 ? Color4B(0, 255, 0, 255) : Color4B(0, 0, 255, 255);
    });
    // The last argument names the character in the first cell, so a character's cell is its
    // distance from '0'. '2' takes the third cell, which makes "210" read blue, green, red from
    // the left, each 10 points wide.
    auto* atlas = ui::TextAtlas::create("210", map, 10, 20, "0");
    atlas->setAnchorPoint(Vec2(0, 0));
    atlas->setPosition(Vec2(100, 100));
    driver.scene()->addChild(atlas);
    EXPECT_TRUE(near(at(105, 110), kBlue));
    EXPECT_TRUE(near(at(115, 110), kGreen));
    EXPECT_TRUE(near(at(125, 110), kRed));

    // A font whose "A" is a green 10 x 20 box on its page.
    solid("page.png", 16, 20, kGreen);
    std::string fnt = dir + "/font.fnt";
    FILE* f = std::fopen(fnt.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The page is named without a folder and lies beside the font file. The glyph is 10 wide but
    // advances 12, so the first A covers x 300 to 310, the gap runs to 312 and the second A ends
    // at 322.
    std::fputs("info face=\"t\" size=20\ncommon lineHeight=20 base=16 scaleW=16 scaleH=20 pages=1\n"
               "page id=0 file=\"page.png\"\nchars count=1\n"
               "char id=65 x=0 y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=12 page=0\n",
               f);
    // Closing flushes the text to disk, which has to happen before the label reads the file.
    std::fclose(f);
    auto* label = ui::TextBMFont::create("AA", fnt);
    label->setAnchorPoint(Vec2(0, 0));
    label->setPosition(Vec2(300, 100));
    driver.scene()->addChild(label);
    EXPECT_TRUE(near(at(305, 110), kGreen)) << describe(at(305, 110));
    EXPECT_TRUE(near(at(311, 110), background()));   // the gap the advance leaves
    EXPECT_TRUE(near(at(317, 110), kGreen));
}

// ---- stand-ins -----------------------------------------------------------------

TEST_F(RenderTest, MissingPictureIsDeterministicArtInItsNamesColour) {
    auto make = [&](const std::string& file) {
        Sprite* s = Sprite::create(file);
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(Vec2(100, 100));
        return s;
    };
    driver.scene()->addChild(make("ui/test/unlisted_1.png"));
    renderer->draw(driver.scene());
    std::vector<Color4B> first;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) first.push_back(renderer->pixel(x, y));
    // Another renderer, drawn again from scratch: the same pixels.
    renderer = render::Renderer::createOffscreen(kW, kH);
    // The clear colour belongs to the renderer, so the new one needs it again before the frames
    // can be compared.
    renderer->setClearColor(Color3B(0, 0, 0));
    renderer->draw(driver.scene());
    // Counts pixels that are not exactly equal, with no tolerance. The index y * kW + x matches
    // the row by row order in which first was filled.
    size_t differ = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) differ += !(renderer->pixel(x, y) == first[size_t(y) * kW + x]);
    EXPECT_EQ(differ, 0u);

    // An unlisted picture: the engine's 64 x 64 stand-in size, in the name's colour near its edge.
    Bounds box = scan([](const Color4B& c) { return c.r > 0 || c.g > 0 || c.b > 0; });
    // From x 100 the 64 pixel centres run from 100.5 to 163.5, which are 63 apart.
    EXPECT_NEAR(box.maxX - box.minX, 63.f, 1.f);
    EXPECT_NEAR(box.maxY - box.minY, 63.f, 1.f);
    Color3B want = render::placeholderColor("ui/test/unlisted_1.png");
    // Half way along the box and 6 points above its bottom edge. The wide tolerance of 40 allows
    // for shading in the art.
    Color4B got = at(132, 106);
    EXPECT_TRUE(std::abs(got.r - want.r) < 40 && std::abs(got.g - want.g) < 40 && std::abs(got.b - want.b) < 40)
        << describe(got);
    // The two names differ in one digit, which must be enough to give another colour.
    EXPECT_FALSE(render::placeholderColor("ui/test/unlisted_1.png") ==
                 render::placeholderColor("ui/test/unlisted_2.png"));
}

// A listed frame stands in at its listed size as a border with a clear
// middle, so the picture it frames shows through; a plain entry is solid.
TEST_F(RenderTest, ListedFrameStandInShowsWhatItFrames) {
    // This folder hides the fixture's string of the same name for the rest of the test.
    tmtest::TempDir dir("frames");
    // The stream is a temporary, so it is closed at the end of this statement and the list is
    // complete on disk before anything looks for it.
    std::ofstream(dir / "picture_sizes.json")
        << R"({"sizes": {"ui/f.png": {"size": [200, 100], "frame": true}, "ui/p.png": [200, 100]}})";
    FileUtils::getInstance().addSearchPath(dir.str() + "/", true);
    TextureCache::getInstance().reset();
    auto* under = DrawNode::create();
    under->drawPolygon({Vec2(150, 150), Vec2(350, 150), Vec2(350, 250), Vec2(150, 250)}, Color4F(1, 0, 0, 1), 0.f,
                       Color4F(1, 0, 0, 1));
    driver.scene()->addChild(under);
    for (const char* file : {"ui/f.png", "ui/p.png"}) {
        Sprite* s = Sprite::create(file);
        // The fourth character is the letter after "ui/", so the frame goes over the red area and
        // the plain picture to empty background on the right.
        s->setPosition(Vec2(file[3] == 'f' ? 250.f : 650.f, 200.f));
        driver.scene()->addChild(s);
    }
    renderer->draw(driver.scene());
    Color4B middle = at(250, 200);
    EXPECT_TRUE(middle.r > 200 && middle.g < 40 && middle.b < 40) << describe(middle);   // red shows through
    Color4B border = at(152, 200);
    EXPECT_FALSE(border.r > 200 && border.g < 40 && border.b < 40) << describe(border);
    // The plain entry: solid over its whole listed size, 200 x 100 about (650, 200).
    auto lit = [&](float x, float y) {
        Color4B c = at(x, y);
        return c.r > 0 || c.g > 0 || c.b > 0;
    };
    // The box spans x 550 to 750 and y 150 to 250. Points 3 inside the left and top edges must be
    // lit, and points 4 outside them dark.
    EXPECT_TRUE(lit(650, 200));
    EXPECT_TRUE(lit(553, 200));
    EXPECT_FALSE(lit(546, 200));
    EXPECT_TRUE(lit(650, 247));
    EXPECT_FALSE(lit(650, 254));
    // Both are shared instances, so the added folder and the sizes read from it must not stay for
    // the next test.
    FileUtils::getInstance().reset();
    TextureCache::getInstance().reset();
}

TEST_F(RenderTest, GameLabelsNameAndColourReelIcons) {
    // Returning true makes the renderer use the text and colour filled in here. For other files
    // the hook returns false and leaves the label as it was.
    renderer->setPictureLabelHook([](const std::string& file, render::PictureLabel& l) {
        if (file != "icon/icon_0/icon_12.png") return false;
        l.text = "BON";
        l.color = Color3B(200, 0, 200);
        return true;
    });
    Sprite* s = Sprite::create("icon/icon_0/icon_12.png");
    s->setPosition(Vec2(200, 200));
    driver.scene()->addChild(s);
    Color4B edge = at(200, 172);   // below the label, inside the box
    EXPECT_TRUE(std::abs(edge.r - 200) < 40 && edge.g < 40 && std::abs(edge.b - 200) < 40) << describe(edge);
    // The text needs a font, so its near-white pixels are counted only where one is found. The
    // colour check above runs on any machine.
    if (!render::findFontFile().empty()) {
        EXPECT_GT(scan([](const Color4B& c) { return c.r > 230 && c.g > 230 && c.b > 230; }).count, 30);
    }
}

TEST_F(RenderTest, SkeletonStandInShowsItsAnimationPlaying) {
    // The cycle is pinned and time goes by whole frames, so the bar's length
    // depends on nothing but the frames stepped (not on what a resource
    // folder or an earlier test left behind).
    const std::string json = "anim/effect/Bonus/skeleton.json";
    SkeletonDurations::getInstance().setDuration(json, "", 1.0f);
    SkeletonAnimation* sk = SkeletonAnimation::createWithFile(json);
    sk->setAnimation(0, "animation", true);
    sk->setPosition(Vec2(300, 300));
    driver.scene()->addChild(sk);
    auto green = [](const Color4B& c) { return c.g > 200 && c.r > 100 && c.r < 140 && c.b > 120 && c.b < 160; };
    driver.stepFrames(6);   // 0.2 s of the 1 s cycle
    ASSERT_NEAR(sk->getCurrentTrackTime(0), 0.2f, 1e-3f);
    Bounds early = scan(green);
    // 15 more frames make 21 in all, and 21 / 30 s is 0.7 s, still inside the first cycle.
    driver.stepFrames(15);   // 0.7 s
    ASSERT_NEAR(sk->getCurrentTrackTime(0), 0.7f, 1e-3f);
    Bounds later = scan(green);
    // An empty early scan would let the comparison of counts pass without any bar having been
    // drawn.
    ASSERT_GT(early.count, 0);
    EXPECT_GT(later.count, early.count);
    // The bar is 112 long from x 244: 0.2 and 0.7 of it.
    EXPECT_NEAR(early.maxX, 244.f + 112.f * 0.2f, 2.f);
    // The ends come to 244 + 22.4 = 266.4 and 244 + 78.4 = 322.4. The 2 points of slack cover
    // rounding and the half pixel between an edge and a pixel centre.
    EXPECT_NEAR(later.maxX, 244.f + 112.f * 0.7f, 2.f);
}

} // namespace
