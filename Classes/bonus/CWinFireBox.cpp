/*
 * Runs a pick among four boxes on top of CBonusSelector, as one shared instance created on first
 * use. Entering adds a backdrop and a cannon; the reveal fires the cannon, and the end of that
 * shot opens the picked box, shows what it held and schedules the hand-over. The cannon pointer
 * links these steps: it is set on entering, read by the reveal and cleared on leaving.
 */
#include "Classes/bonus/CWinFireBox.h"

#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/CWinBackgroundSea.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

namespace {
CWinFireBox* s_CWinFireBox = nullptr;
}  // namespace

CWinFireBox* CWinFireBox::sharedWinFireBox() {
    if (!s_CWinFireBox) s_CWinFireBox = new CWinFireBox();
    return s_CWinFireBox;
}

void CWinFireBox::destroyInstance() {
    if (!s_CWinFireBox) return;
    // The shared pointer is cleared before the removal, so an accessor call made meanwhile builds
    // a new instance instead of returning this one. The release gives up the reference held since
    // new.
    CWinFireBox* instance = s_CWinFireBox;
    s_CWinFireBox = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinFireBox::CWinFireBox()
    : CBonusSelector({0, kPickCmd, kLayout, "SceneRoot", {"btn1", "btn2", "btn3", "btn4"}, 1, 1.5f,
                      BALANCE_MACHINE_FIRST}) {}

char CWinFireBox::countFor(int kind) const {
    if (kind == 2 || kind == 3) return 5;
    if (kind == 4) return 8;
    return 0;
}

void CWinFireBox::preloadEffects(bool load) {
    auto& audio = engine::AudioEngine::getInstance();
    if (load)
        audio.preloadEffect(kPickShotSound);
    else
        audio.unloadEffect(kPickShotSound);
}

void CWinFireBox::enterExtra() {
    // The sea covers the machine below the boxes.
    addChild(CWinBackgroundSea::create(), -1);
    // The path has no extension, because the skeleton and its atlas share one base name.
    const std::string c = kCannon;
    m_cannon = CSpineAnimation::create(c + ".json", c + ".atlas", 1.f);
    m_cannon->setName("cannon");
    m_cannon->setPosition(700.f, 0.f);
    m_cannon->setAnimation("stand", false);
    if (m_root) m_root->addChild(m_cannon, 2);
}

void CWinFireBox::exitExtra() { m_cannon = nullptr; }

void CWinFireBox::reveal() {
    CAudioManager::sharedPtr()->playMachineFirstPickShot();
    // Without a cannon there is no shot to wait for, so the box opens at once.
    if (!m_cannon) {
        boxExplode();
        return;
    }
    m_cannon->setAnimation("animation", false);
    // Hooked up only now, so the end of the earlier "stand" animation cannot open a box.
    m_cannon->addCompleteCallFuncN([this](engine::Node*) { boxExplode(); });
}

void CWinFireBox::boxExplode() {
    engine::ui::Widget* box = getBox(m_pickedBox);
    // A missing box or root skips only the pictures; the sound and the hand-over still run, so the
    // bonus goes on.
    if (box && m_root) {
        box->setVisible(false);
        const engine::Vec2 at = box->getPosition();
        const std::string g = kGlow;
        CSpineAnimation* glow = CSpineAnimation::create(g + ".json", g + ".atlas", 1.f);
        glow->setPosition(at);
        glow->setAnimation("animation", true);
        m_root->addChild(glow, 3);
        keepRevealNode(glow);
        engine::Sprite* picture = engine::Sprite::create("ui/fireBox/free_game_" + std::to_string(m_bonusKind) + ".png");
        picture->setName("reveal_picture");
        picture->setPosition(at);
        m_root->addChild(picture, 4);
        keepRevealNode(picture);
        const std::string b = kBurst;
        CSpineAnimation* burst = CSpineAnimation::create(b + ".json", b + ".atlas", 1.f);
        burst->setPosition(at);
        burst->setAnimation("animation", false);
        burst->setAnimationCompleteRemove(0.f);
        m_root->addChild(burst, 5);
        keepRevealNode(burst);
    }
    CAudioManager::sharedPtr()->playMachineFirstShowIcon();
    scheduleHandOver();
}
