// Headless engine demo: builds a small scene, runs it frame by frame and
// prints what happens (actions, a timer, a tap, a deferred scene switch).
#include "cli/CommandLine.h"
#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/scene/Director.h"
#include "engine/scene/GLView.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <string>

namespace {

using namespace engine;

// One more than the director's total: with 19 frames completed, a line reads "frame  20".
unsigned long long frameNo() { return Director::getInstance()->getTotalFrames() + 1; }

// Set just before Director::end, so messages printed during shutdown are marked "end" instead of
// carrying a frame number.
bool g_ended = false;

void say(const std::string& what) {
    if (g_ended) {
        std::printf("end        %s\n", what.c_str());
    } else {
        std::printf("frame %3llu  %s\n", frameNo(), what.c_str());
    }
}

// A square that reacts to a touch inside its bounds.
struct Button : Node, TouchDelegate {
    static Button* create(const std::string& name) {
        auto* b = new Button();
        b->setName(name);
        b->setContentSize(Size(120, 60));
        // With the anchor in the middle, the position is the button's centre: placed at height
        // 100, it reaches from 70 to 130.
        b->setAnchorPoint(Vec2(0.5f, 0.5f));
        // The pool holds the creating reference, so a caller that wants to keep the button adds it
        // to a parent, as buildLobby does.
        b->autorelease();
        return b;
    }
    void onEnter() override {
        Node::onEnter();
        // Paired with removeDelegate in onExit, so the dispatcher keeps no pointer to a button
        // that has left the scene.
        TouchDispatcher::getInstance().addTargetedDelegate(this, 0, true);
    }
    void onExit() override {
        Node::onExit();
        TouchDispatcher::getInstance().removeDelegate(this);
    }
    bool onTouchBegan(Touch* t) override {
        // Converted to the button's own space, the rectangle can start at (0, 0) wherever the
        // button stands; a tap on its centre becomes (60, 30).
        Vec2 local = convertToNodeSpace(t->getLocation());
        return Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(local);
    }
    void onTouchEnded(Touch*) override {
        say("tap on \"" + getName() + "\": pulse");
        // The pulse lasts 0.1 s, about three frames at 30 fps, and the message comes only after
        // both scalings.
        runAction(Sequence::create(ScaleTo::create(0.05f, 1.1f), ScaleTo::create(0.05f, 1.f),
                                   CallFunc::create([] { say("pulse done"); })));
    }
};

struct NamedScene : Scene {
    static NamedScene* create(const std::string& name) {
        auto* s = new NamedScene();
        s->setName(name);
        s->autorelease();
        return s;
    }
    void onEnter() override {
        Scene::onEnter();
        say("scene \"" + getName() + "\" enters");
    }
    void onExit() override {
        Scene::onExit();
        say("scene \"" + getName() + "\" exits");
    }
};

// Everything hangs under one layer, so the coin, the light, the button and the timer leave
// together when the scene is replaced.
Scene* buildLobby() {
    Scene* scene = NamedScene::create("lobby");
    Size visible = Director::getInstance()->getVisibleSize();
    auto* layer = Layer::create();
    scene->addChild(layer);

    auto* coin = Node::create();
    coin->setName("coin");
    coin->setPosition(visible.width / 2, 200);
    layer->addChild(coin, 1);
    // The coin rises from 200 to 350 in 0.8 s, about 24 frames. RemoveSelf comes last because the
    // callback before it still reads the coin's position.
    coin->runAction(Sequence::create(EaseSineIn::create(MoveBy::create(0.8f, Vec2(0, 150))),
                                     CallFuncN::create([](Node* n) {
                                         char buf[96];
                                         std::snprintf(buf, sizeof buf, "coin landed at (%.0f, %.0f), removed",
                                                       n->getPositionX(), n->getPositionY());
                                         say(buf);
                                     }),
                                     RemoveSelf::create()));

    auto* light = Node::create();
    light->setName("light");
    layer->addChild(light);
    // One cycle takes a second and repeats until the light leaves, so a lobby that is replaced at
    // frame 45 blinks once.
    light->runAction(RepeatForever::create(Sequence::create(
        FadeOut::create(0.5f), FadeIn::create(0.5f), CallFunc::create([] { say("light blinked"); }))));

    auto* button = Button::create("Button_spin");
    button->setPosition(visible.width / 2, 100);
    layer->addChild(button, 2);

    // The callback gets the time gathered since its last call, which can differ slightly from the
    // one-second interval as frames rarely add up to it exactly.
    layer->schedule(
        [](float dt) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "one-second timer (accumulated %.4f s)", dt);
            say(buf);
        },
        1.0f, "clock");
    return scene;
}

} // namespace

int main(int argc, char** argv) {
    long frames = 90;
    tmcli::CommandLine cli("tidemarrow-demo",
                           "Runs a small headless scene at 30 frames per second and prints what\n"
                           "happens in each frame: node actions, a one-second timer, a tap on a\n"
                           "button at frame 20 and a scene switch requested at frame 45.");
    cli.number("--frames", frames, 0L, 100000L, "number of frames to run (default 90, at most 100000)");
    // Any code other than kGoOn becomes the exit status before the director is set up.
    if (int code = cli.parse(argc, argv, std::cout, std::cerr); code != tmcli::kGoOn) return code;

    setLogEcho(false);   // the demo prints its own story
    Director* d = Director::getInstance();
    const Size frame(1920, 1080);
    // The view comes first, since the design resolution is fitted to its frame size.
    d->setOpenGLView(GLView::createWithFrameSize(frame));
    // 1920 / (1080 / 780) is about 1386.67, cut to 1386 to keep the design width whole.
    const float designW = std::trunc(frame.width / (frame.height / 780.f));
    d->setDesignResolutionSize(designW, 780, ResolutionPolicy::NO_BORDER);
    d->setAnimationInterval(1.0 / 30.0);
    std::printf("frame %.0fx%.0f, design %.0fx780, %ld frames at 30 fps\n", frame.width, frame.height, designW,
                frames);

    d->runWithScene(buildLobby());
    // Must match the button's place in buildLobby, or the tap misses it.
    const Vec2 buttonAt(designW / 2, 100);
    for (long f = 1; f <= frames; ++f) {
        if (f == 20) {
            say("finger taps the spin button");
            // Began and Ended are queued in a finger's order, both ahead of this frame's step.
            TouchDispatcher::getInstance().queueTouch(TouchPhase::Began, buttonAt);
            TouchDispatcher::getInstance().queueTouch(TouchPhase::Ended, buttonAt);
        }
        if (f == 45) {
            say("switch to the machine scene requested (happens at the end of this frame)");
            // A run of fewer than 45 frames never gets here, so the lobby is still the running
            // scene when the director ends.
            d->replaceScene(NamedScene::create("machine"));
        }
        // The loop itself never waits: step is told the frame's length, so 90 frames at 30 per
        // second play 3 seconds of game time.
        d->step(d->getFrameDelta());
    }
    g_ended = true;
    d->end();
    std::printf("done after %llu frames\n", static_cast<unsigned long long>(d->getTotalFrames()));
    return 0;
}
