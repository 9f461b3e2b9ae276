// Media nodes: skeleton cycles, armature movements, particles, textures,
// sprites, clipping, line drawing and the progress timer.
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Clipping.h"
#include "engine/media/DrawNode.h"
#include "engine/media/Particle.h"
#include "engine/media/ProgressTimer.h"
#include "engine/media/Skeleton.h"
#include "engine/media/SkeletonData.h"
#include "engine/media/Sprite.h"
#include "engine/media/Texture.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using engine::test::HeadlessDriver;

namespace {

const std::string kMedia = std::string(TM_SOURCE_DIR) + "/tests/engine/fixtures/media/";

// Gives each test its own driver, whose scene the nodes are added to and whose frames move time
// forward. Nodes advance only while they hang in that scene.
class MediaNodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The durations live in a shared instance that outlasts a test, so lengths pinned
        // elsewhere would shift the frame counts below.
        SkeletonDurations::getInstance().clear();
        driver.stepFrames(1);
    }
    HeadlessDriver driver;
};

} // namespace

TEST_F(MediaNodes, SkeletonCompletesEveryCycleAtItsDuration) {
    // No json: 1.0 s per cycle, so the first completion is on frame 30.
    auto* s = SkeletonAnimation::createWithFile("anim/effect/wild/wild0513.json", "anim/effect/wild/wild0513.atlas");
    std::vector<std::pair<int, uint64_t>> completions;   // (loop count, frame)
    uint64_t start = driver.director()->getTotalFrames();
    // The listener runs inside a frame that the director has not counted yet; the added 1 includes
    // it, so the first frame after the start is number 1.
    s->setCompleteListener([&](int, int loops) {
        completions.push_back({loops, driver.director()->getTotalFrames() + 1 - start});
    });
    s->setAnimation(0, "animation", true);
    driver.scene()->addChild(s);
    // A frame is 1/30 s, so 29 frames reach about 0.967 s, just short of the cycle.
    driver.stepFrames(29);
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(s->isCurrentTrackComplete());
    driver.stepFrames(1);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].first, 1);
    EXPECT_TRUE(s->isCurrentTrackComplete());
    // The track time is not folded back to zero when a looping cycle completes.
    EXPECT_NEAR(s->getCurrentTrackTime(), 1.0f, 1e-4);
    // Frame 61 in total, one more than the second cycle needs. Adding up thirtieths may land a
    // hair under 2.0, so a completion one frame late is accepted.
    driver.stepFrames(31);
    ASSERT_EQ(completions.size(), 2u);       // looping: one per cycle
    EXPECT_EQ(completions[1].first, 2);
    EXPECT_NEAR(completions[1].second, 60u, 1u);
}

TEST_F(MediaNodes, OneShotCompletesOnceAndStopsTheClock) {
    // Pinned under the full json name, since that is the name the skeleton derives from "anim/x"
    // and looks its duration up by.
    SkeletonDurations::getInstance().setDuration("anim/x.json", "stand", 0.5f);
    auto* s = SkeletonAnimation::createWithFile("anim/x");
    EXPECT_EQ(s->getJsonFile(), "anim/x.json");
    EXPECT_EQ(s->getAtlasFile(), "anim/x.atlas");
    int done = 0;
    s->setCompleteListener([&](int track, int) {
        EXPECT_EQ(track, 0);
        ++done;
    });
    s->setAnimation(0, "stand", false);
    driver.scene()->addChild(s);
    driver.stepSeconds(0.5f);
    EXPECT_EQ(done, 1);
    // Four more lengths go by without a second completion, and the clock stays at the end of the
    // animation.
    driver.stepSeconds(2.f);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(s->getCurrentTrackTime(), 0.5f);
    EXPECT_TRUE(s->isCurrentTrackComplete());
    // A new animation starts a new clock.
    s->setAnimation(0, "stand", false);
    EXPECT_FALSE(s->isCurrentTrackComplete());
    EXPECT_EQ(s->getCurrentTrackTime(), 0.f);
}

TEST_F(MediaNodes, SkeletonDurationFromJsonAndDetachedNodesDoNotAdvance) {
    auto* s = SkeletonAnimation::createWithFile(kMedia + "coin.json");
    // Frames are stepped before the node has a parent. Without this reference nothing would keep
    // it alive once the autorelease pool lets go of it.
    s->retain();
    s->setAnimation(0, "animation", false);   // 1.5 s in the file
    driver.stepFrames(60);                    // not attached: no time passes
    EXPECT_EQ(s->getCurrentTrackTime(), 0.f);
    driver.scene()->addChild(s);
    // The nominal end is frame 45. Frame 44 is at about 1.467 s, and two more steps leave one
    // frame for rounding.
    driver.stepFrames(44);
    EXPECT_FALSE(s->isCurrentTrackComplete());
    driver.stepFrames(2);
    EXPECT_TRUE(s->isCurrentTrackComplete());
    // Slots come from the file.
    EXPECT_TRUE(s->findSlot("pai"));
    EXPECT_FALSE(s->findSlot("kuang0812001"));
    // An unknown slot refuses the child and returns false, so the caller still has a node without
    // a parent.
    EXPECT_FALSE(s->addChildToSlot("kuang0812001", Node::create()));
    Node* badge = Node::create();
    EXPECT_TRUE(s->addChildToSlot("pai", badge));
    EXPECT_EQ(badge->getParent(), s->getSlotNode("pai"));
    // The slot sits on its bone's setup pose: "coin" 30 along "root", which
    // is turned a quarter and moved 5 right.
    EXPECT_NEAR(s->getSlotNode("pai")->getPositionX(), 5.f, 1e-3f);
    // The coin's offset (30, 0) turned by a quarter becomes (0, 30), and the root's move of 5
    // gives (5, 30).
    EXPECT_NEAR(s->getSlotNode("pai")->getPositionY(), 30.f, 1e-3f);
    EXPECT_TRUE(s->hasSlotContent());
    // Gives back the reference taken above; the scene still holds the node.
    s->release();
}

TEST_F(MediaNodes, CompletionListenerMayRemoveTheSkeleton) {
    auto* s = SkeletonAnimation::createWithFile("anim/effect/bigwin.json");
    s->setAnimation(0, "animation", true);
    int calls = 0;
    // Removing the node here may drop its last reference while its own update is still running, so
    // the skeleton has to stay alive until the callback returns. A listener like this must not
    // touch the skeleton after the removal.
    s->setCompleteListener([&](int, int) {
        ++calls;
        s->removeFromParent();
    });
    driver.scene()->addChild(s);
    driver.stepFrames(90);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 0u);
}

TEST_F(MediaNodes, ArmatureMovementsAndEvents) {
    const std::string file = "/tmp/tm_media_armature_test.ExportJson";
    {
        // The inner scope closes the stream, so the text is on disk before the manager reads it.
        std::ofstream f(file);
        f << R"({"armature_data":[{"name":"rain"},{"name":"Lightning"}],
                 "animation_data":[{"name":"rain","mov_data":[{"name":"play","dr":30,"lp":true},
                                                              {"name":"end","dr":15,"lp":false}]}]})";
    }
    auto& m = ArmatureDataManager::getInstance();
    m.addArmatureFileInfo(file);
    ASSERT_TRUE(m.hasArmature("rain"));
    // This armature has no animation data in the file and is still registered.
    ASSERT_TRUE(m.hasArmature("Lightning"));
    // Movement lengths are counted in sixtieths of a second, so "dr" 30 is 0.5 s and the 15 of
    // "end" is 0.25 s.
    EXPECT_FLOAT_EQ(m.getArmatureData("rain")->movements[0].duration, 0.5f);

    using E = ArmatureAnimation::MovementEventType;
    std::vector<std::string> events;
    auto* a = Armature::create("rain");
    a->getAnimation()->setMovementEventCallFunc([&](Armature* who, E t, const std::string& id) {
        EXPECT_EQ(who, a);
        events.push_back(id + (t == E::START ? " start" : t == E::COMPLETE ? " complete" : " loop"));
    });
    driver.scene()->addChild(a);
    // Index 0 is the first movement in file order, "play". One second covers it twice, hence two
    // loop events, and as a looping movement it reports no completion.
    a->getAnimation()->playWithIndex(0);
    driver.stepSeconds(1.0f);
    a->getAnimation()->play("end");
    driver.stepSeconds(1.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"play start", "play loop", "play loop", "end start", "end complete"}));
    EXPECT_TRUE(a->getAnimation()->isComplete());

    // Removal goes by file, and the armatures that came from it are dropped with it.
    m.removeArmatureFileInfo(file);
    EXPECT_FALSE(m.hasArmature("rain"));
    // Missing file: an armature named after it, logged once.
    LogCapture logs;
    m.addArmatureFileInfo("anim/effect/icon_bg_light/icon_bg_light.ExportJson");
    m.addArmatureFileInfo("anim/effect/icon_bg_light/icon_bg_light.ExportJson");
    EXPECT_TRUE(m.hasArmature("icon_bg_light"));
    EXPECT_EQ(logs.count("missing armature: anim/effect/icon_bg_light/icon_bg_light.ExportJson"), 1u);
    EXPECT_EQ(Armature::create("icon_bg_light")->getAnimation()->getMovementCount(), 1);
    std::remove(file.c_str());
}

TEST_F(MediaNodes, ParticleSystemStaysUntilRemoved) {
    const std::string file = "/tmp/tm_media_particle_test.plist";
    {
        std::ofstream f(file);
        f << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
                <key>duration</key><real>0.5</real><key>maxParticles</key><integer>40</integer>
                <key>textureFileName</key><string>coin.png</string></dict></plist>)";
    }
    auto* p = ParticleSystem::create(file);
    EXPECT_FLOAT_EQ(p->getDuration(), 0.5f);
    EXPECT_EQ(p->getTotalParticles(), 40);
    // The name is passed on as the plist gives it, although no such picture lies next to the file.
    EXPECT_EQ(p->getTextureFile(), "coin.png");
    driver.scene()->addChild(p);
    driver.stepSeconds(2.f);
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(p->getParent(), driver.scene());   // emission over, node still there
    auto* q = ParticleSystem::create(file);
    // With this flag the node leaves the scene once its emission is over; the one child counted
    // below is the first system, which did not ask for it.
    q->setAutoRemoveOnFinish(true);
    driver.scene()->addChild(q);
    driver.stepSeconds(1.f);
    EXPECT_EQ(driver.scene()->getChildrenCount(), 1u);

    LogCapture logs;
    auto* missing = ParticleSystem::create("particle/bubble.plist");
    // A missing file gives a system with the duration -1 instead of a null pointer, so callers can
    // add it to the scene as usual.
    EXPECT_EQ(missing->getDuration(), -1.f);
    EXPECT_TRUE(logs.contains("missing particle system: particle/bubble.plist"));
    std::remove(file.c_str());
}

TEST_F(MediaNodes, TextureCacheKeepsPicturesAndDecodesDownloads) {
    auto& cache = TextureCache::getInstance();
    LogCapture logs;
    Texture2D* real = cache.addImage(kMedia + "button_72x30.png");
    EXPECT_FALSE(real->isPlaceholder());
    EXPECT_EQ(real->getContentSize(), Size(72, 30));
    // The same path returns the same object, not a second copy.
    EXPECT_EQ(cache.addImage(kMedia + "button_72x30.png"), real);
    Texture2D* icon = cache.addImage("icon/icon_0/icon_03.png");
    EXPECT_TRUE(icon->isPlaceholder());
    EXPECT_EQ(icon->getContentSize(), Size(64, 64));
    cache.addImage("icon/icon_0/icon_03.png");
    EXPECT_EQ(logs.count("missing picture: icon/icon_0/icon_03.png"), 1u);
    // Draining drops the references held by the pool. The texture must survive that through the
    // cache's own reference, as nothing else here holds it.
    AutoreleasePool::getInstance().drain();
    EXPECT_EQ(cache.getTextureForKey("icon/icon_0/icon_03.png"), icon);   // kept for the run

    std::vector<uint8_t> jpeg;
    {
        std::ifstream f(kMedia + "photo_33x17.jpg", std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The key is just a name; the picture comes from the bytes and no file of that name is needed.
    Texture2D* photo = cache.addImageFromData("/wp/123.jpg", jpeg);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->getContentSize(), Size(33, 17));
    // Bad bytes give null and no cache entry, unlike a missing path, which gets a placeholder. A
    // later download can thus be stored under the same key.
    EXPECT_EQ(cache.addImageFromData("/wp/bad.jpg", {1, 2, 3}), nullptr);
    EXPECT_FALSE(cache.hasTexture("/wp/bad.jpg"));

    // Decoding a saved download: missing or bad files give none.
    RefPtr<Image> img = Image::create();
    EXPECT_TRUE(img->initWithImageFile(kMedia + "icon_48x40.png"));
    EXPECT_TRUE(img->isPng());
    EXPECT_EQ(cache.addImage(img.get(), "/wp/77_.png")->getContentSize(), Size(48, 40));
    // The image object is reused after a successful load, so a failed load must also discard the
    // earlier picture. Otherwise the icon would be cached under the wrong name.
    EXPECT_FALSE(img->initWithImageFile("/wp/none.jpg"));
    EXPECT_FALSE(img->isValid());
    EXPECT_EQ(cache.addImage(img.get(), "/wp/none.jpg"), nullptr);
    // This file exists but is no picture, so the content decides and not whether the file can be
    // read.
    EXPECT_FALSE(img->initWithImageFile(kMedia + "coin.json"));

    // A sprite from a downloaded picture, set on an empty sprite later.
    auto* sprite = Sprite::create();
    EXPECT_EQ(sprite->getContentSize(), Size());
    // A sprite created empty has no size and takes that of the frame it is given.
    sprite->setSpriteFrame(SpriteFrame::createWithTexture(photo));
    EXPECT_EQ(sprite->getContentSize(), Size(33, 17));
    // Scaling changes the bounding box, not the content size: 33 wide times 98/33 gives 98.
    sprite->setScale(98.f / sprite->getContentSize().width);
    EXPECT_FLOAT_EQ(sprite->getBoundingBox().size.width, 98.f);
}

TEST_F(MediaNodes, ClippingNodesCutTheirArea) {
    auto* rect = ClippingRectangleNode::create(Rect(0, 0, 100, 100));
    rect->setPosition(Vec2(200, 200));
    auto* inside = Node::create();
    rect->addChild(inside);
    driver.scene()->addChild(rect);
    // Points are in scene coordinates. The rectangle covers 200 to 300 on both axes, so 250 lies
    // inside and 310 outside.
    EXPECT_TRUE(clippingAncestorsContain(inside, Vec2(250, 250)));
    EXPECT_FALSE(clippingAncestorsContain(inside, Vec2(310, 250)));
    // A disabled clip stays in the tree but lets every point through.
    rect->setClippingEnabled(false);
    EXPECT_TRUE(clippingAncestorsContain(inside, Vec2(310, 250)));

    auto* stencil = Sprite::create();
    stencil->setContentSize(Size(54, 54));   // centred on the clip node's origin
    auto* clip = ClippingNode::create(stencil);
    clip->setPosition(Vec2(500, 500));
    auto* avatar = Node::create();
    clip->addChild(avatar);
    driver.scene()->addChild(clip);
    // Half of 54 is 27, so the stencil reaches from 473 to 527 around the node at 500. That puts
    // 520 inside and 530 outside.
    EXPECT_TRUE(clippingAncestorsContain(avatar, Vec2(520, 520)));
    EXPECT_FALSE(clippingAncestorsContain(avatar, Vec2(530, 500)));
    // Inverting shows what lies outside the stencil, so the point refused a moment ago is now let
    // through.
    clip->setInverted(true);
    EXPECT_TRUE(clippingAncestorsContain(avatar, Vec2(530, 500)));
}

TEST_F(MediaNodes, DrawNodeAndProgressTimerExposeWhatTheyShow) {
    auto* d = DrawNode::create();
    Color4F c(0x12 / 255.f, 0x34 / 255.f, 0x56 / 255.f, 1.f);
    std::vector<Vec2> pts = {{-2, 0}, {100, 50}, {200, 0}, {300, 50}, {400, 0}, {500, 50}, {600, 0}};
    d->drawPolyline(pts, 10, c);
    d->drawPolyline({{1, 1}}, 10, c);   // a single point draws nothing
    // Still one stroke after two calls, as a line needs at least two points.
    ASSERT_EQ(d->getStrokes().size(), 1u);
    EXPECT_EQ(d->getStrokes()[0].points, pts);
    EXPECT_EQ(d->getStrokes()[0].width, 10.f);
    EXPECT_EQ(d->getStrokes()[0].color, c);
    d->clear();
    EXPECT_TRUE(d->getPoints().empty());

    auto* bar = ProgressTimer::create(Sprite::create(kMedia + "button_72x30.png"));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(0, 1));   // kept as given
    EXPECT_EQ(bar->getBarChangeRate(), Vec2(0, 1));
    // The bar takes its size from the sprite it was created with.
    EXPECT_EQ(bar->getContentSize(), Size(72, 30));
    // Values are held to the range 0 to 100: -1 becomes 0, 35 stays and 250 becomes 100.
    for (float in : {-1.f, 35.f, 250.f}) {
        bar->setPercentage(in);
        EXPECT_EQ(bar->getPercentage(), std::min(100.f, std::max(0.f, in)));
    }
}

// The stand-in list gives missing pictures the room their art will take;
// a real picture keeps its own size, and a bad list or entry is logged and
// costs nothing but that entry.
TEST_F(MediaNodes, StandInListSizesMissingPictures) {
    struct Case {
        const char* name;
        // Written unchanged to picture_sizes.json, so broken text can be tested too; a null
        // pointer writes no file.
        const char* list;   // nullptr: no list at all
        Size card;          // what "ui/card.png" stands in at
        bool cardIsFrame;
        const char* logged;   // a log line expected, or ""
        // Most cases do not list this picture and expect the usual placeholder size. The case with
        // one bad entry sets it, to show that the good entry next to it still counts.
        Size other = Size(64, 64);   // "ui/other.png"
    };
    const Case cases[] = {
        {"no list", nullptr, Size(64, 64), false, ""},
        {"plain size", R"({"version": 1, "sizes": {"ui/card.png": [300, 380]}})", Size(300, 380), false, ""},
        {"frame", R"({"sizes": {"ui/card.png": {"size": [120.5, 40], "frame": true}}})", Size(120.5f, 40), true, ""},
        {"bad entry left out, the rest count",
         R"({"sizes": {"ui/card.png": [0, 10], "ui/other.png": [10, 10]}})", Size(64, 64), false,
         "picture_sizes.json: ui/card.png: a size is [w, h]", Size(10, 10)},
        {"unknown key in an entry", R"({"sizes": {"ui/card.png": {"size": [5, 5], "look": 1}}})", Size(64, 64), false,
         "picture_sizes.json: ui/card.png: a size is"},
        {"side too large", R"({"sizes": {"ui/card.png": [5000, 10]}})", Size(64, 64), false, "at most 4096"},
        {"not JSON", R"({"sizes": )", Size(64, 64), false, "picture_sizes.json: not JSON"},
        {"wrong version", R"({"version": 2, "sizes": {"ui/card.png": [5, 5]}})", Size(64, 64), false,
         "\"version\" must be 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmtest::TempDir dir("standins");
        // The stream is a temporary that closes at the end of the statement, so the list is
        // complete on disk before the cache looks for it.
        if (c.list) std::ofstream(dir / "picture_sizes.json") << c.list;
        auto& files = FileUtils::getInstance();
        files.addSearchPath(dir.str() + "/", true);
        auto& cache = TextureCache::getInstance();
        // Each case asks for the same paths, and the cache would otherwise answer with the texture
        // sized in the case before. The search path is added first, so the new list can be found
        // on the next request.
        cache.reset();
        LogCapture logs;
        Texture2D* card = cache.addImage("ui/card.png");
        EXPECT_TRUE(card->isPlaceholder());
        EXPECT_EQ(card->getContentSize(), c.card);
        EXPECT_EQ(cache.isStandInFrame("ui/card.png"), c.cardIsFrame);
        // A valid list does not change the size of pictures it does not name.
        EXPECT_EQ(cache.addImage("ui/unlisted.png")->getContentSize(), Size(64, 64));
        // An empty text means that the case makes no claim about the log.
        if (*c.logged) {
            EXPECT_TRUE(logs.contains(c.logged)) << c.logged;
        }
        EXPECT_EQ(cache.addImage("ui/other.png")->getContentSize(), c.other);
        // A picture that is there keeps its own size whatever the list says.
        EXPECT_EQ(cache.addImage(kMedia + "button_72x30.png")->getContentSize(), Size(72, 30));
        // Drops this case's search path, so the next case, above all one without a list, does not
        // find the old file.
        files.reset();
    }
    // The cache is shared by the whole program; without this, later tests would get the sizes of
    // the last case.
    TextureCache::getInstance().reset();
}
