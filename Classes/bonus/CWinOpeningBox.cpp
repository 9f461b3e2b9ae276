/*
 * Plays the chest opening for two selectors that share one sequence and differ in artwork,
 * positions and pick counts. The shared class loads the glow on entry and removes it on exit;
 * reveal() plays the opening and glow, then schedules the bonus picture and the hand-over. The two
 * concrete classes supply a Look and the virtual position and path methods that reveal() and
 * showPicture() call. Both are single instances made on first use.
 */
#include "Classes/bonus/CWinOpeningBox.h"

#include "Classes/slots/CSpineAnimation.h"
#include "engine/media/Armature.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Widget.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
const char* const kPictureKey = "selector_picture";
}

void CWinOpeningBox::enterExtra() {
    // Loaded ahead of the root check, so that exitExtra() has a matching load to undo even when
    // the layout is missing.
    engine::ArmatureDataManager::getInstance().addArmatureFileInfo(m_look.glowArmatureFile);
    if (!m_root) return;
    Widget* panel = Helper::seekWidgetByName(m_root, m_look.figurePanel);
    const std::string f = m_look.figureSkeleton;
    CSpineAnimation* figure = CSpineAnimation::create(f + ".json", f + ".atlas", 1.f);
    figure->setName("selector_figure");
    figure->setPosition(m_look.figureX, m_look.figureY);
    // Without the named panel the figure goes on the root, and the same coordinates then count
    // from the root's origin.
    figure->setAnimation("animation", true);
    (panel ? panel : m_root)->addChild(figure);
}

void CWinOpeningBox::exitExtra() {
    engine::ArmatureDataManager::getInstance().removeArmatureFileInfo(m_look.glowArmatureFile);
}

// Swaps the picked box for its opening animation. If the box or root is missing the animations are
// skipped, but the picture and hand-over are still scheduled, so the bonus does not stall.
void CWinOpeningBox::reveal() {
    Widget* box = getBox(m_pickedBox);
    if (box && m_root) {
        box->setVisible(false);
        const std::string o = m_look.openSkeleton;
        CSpineAnimation* opening = CSpineAnimation::create(o + ".json", o + ".atlas", 1.f);
        opening->setName("box_opening");
        opening->setPosition(openingPosition(box));
        opening->setAnimation("animation", false);
        m_root->addChild(opening, 3);
        keepRevealNode(opening);
        // The name is fixed here while the file comes from the Look, so a new Look needs a glow
        // file that defines an armature of this name.
        engine::Armature* glow = engine::Armature::create("guang150525");
        glow->setPosition(openingPosition(box));
        glow->getAnimation()->playWithIndex(0);
        // Drawn at 2, behind the opening at 3; showPicture() puts the picture in front of both at
        // 4.
        m_root->addChild(glow, 2);
        keepRevealNode(glow);
    }
    scheduleOnce([this](float) { showPicture(); }, kPictureDelay, kPictureKey);
    scheduleHandOver();
}

// Runs 0.8 s after reveal(), so it checks the root again and takes the kind and box from the
// stored pick.
void CWinOpeningBox::showPicture() {
    if (!m_root) return;
    engine::Sprite* picture = engine::Sprite::create(picturePath(m_bonusKind));
    picture->setName("reveal_picture");
    picture->setPosition(picturePosition(m_pickedBox));
    m_root->addChild(picture, 4);
    keepRevealNode(picture);
}

namespace {
CWinMermaidBox* s_CWinMermaidBox = nullptr;
}  // namespace

CWinMermaidBox* CWinMermaidBox::sharedWinMermaidBox() {
    if (!s_CWinMermaidBox) s_CWinMermaidBox = new CWinMermaidBox();
    return s_CWinMermaidBox;
}

void CWinMermaidBox::destroyInstance() {
    if (!s_CWinMermaidBox) return;
    CWinMermaidBox* instance = s_CWinMermaidBox;
    s_CWinMermaidBox = nullptr;
    instance->removeFromParent();
    instance->release();
}

// The Look keeps bare pointers, which is fine for string literals because they last as long as the
// program. A path built at run time would have to outlive the selector.
CWinMermaidBox::CWinMermaidBox()
    : CWinOpeningBox({1, kPickCmd, kLayout, "Panel_20",
                      {"Button_box_1", "Button_box_2", "Button_box_3", "Button_box_4"}, 1, 2.0f,
                      BALANCE_MACHINE_SECOND},
                     {"machine_second/res/anim/freeGameSecond/xiangzikai150511/xiangzi0511",
                      "machine_second/res/anim/freeGameSecond/guang150525/guang150525.ExportJson",
                      "machine_second/res/anim/freeGameSecond/xuanbaoxiang0511001/skeleton", "Panel_mermaid", 0.f,
                      0.f}) {}

// Gives the count that goes with a bonus kind, for example 4 for kind 3; kinds not listed give 0.
char CWinMermaidBox::countFor(int kind) const {
    switch (kind) {
    case 2: return 5;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

// Follows the box sideways but uses one fixed height, whatever the box's own y is.
engine::Vec2 CWinMermaidBox::openingPosition(Widget* box) const { return engine::Vec2(box->getPositionX(), 242.f); }

// Spaces the pictures 264 apart: tag 1 gives x 302 and tag 2 gives x 566.
engine::Vec2 CWinMermaidBox::picturePosition(int tag) const {
    return engine::Vec2(static_cast<float>(tag * 264 + 38), 270.f);
}

std::string CWinMermaidBox::picturePath(int kind) const {
    return "machine_second/res/ui/mermaid_box/game_" + std::to_string(kind) + ".png";
}

namespace {
CWinOdysseusBox* s_CWinOdysseusBox = nullptr;
}  // namespace

CWinOdysseusBox* CWinOdysseusBox::sharedWinOdysseusBox() {
    if (!s_CWinOdysseusBox) s_CWinOdysseusBox = new CWinOdysseusBox();
    return s_CWinOdysseusBox;
}

void CWinOdysseusBox::destroyInstance() {
    if (!s_CWinOdysseusBox) return;
    CWinOdysseusBox* instance = s_CWinOdysseusBox;
    s_CWinOdysseusBox = nullptr;
    instance->removeFromParent();
    instance->release();
}

CWinOdysseusBox::CWinOdysseusBox()
    : CWinOpeningBox({3, kPickCmd, kLayout, "Panel_20", {"Button_0", "Button_1", "Button_2", "Button_3"}, 0, 2.0f,
                      BALANCE_MACHINE_FOUR},
                     {"machine_four/res/anim/xiangzikai150511/xiangzi0511",
                      "machine_four/res/anim/guang150525/guang150525.ExportJson",
                      "machine_four/res/anim/FullSpart0609010/FullSpart0609010", "Panel_anim", 700.f, 380.f}) {}

// The same kinds as in CWinMermaidBox, but kind 2 has its own count, so the two tables cannot be
// merged.
char CWinOdysseusBox::countFor(int kind) const {
    switch (kind) {
    case 2: return 66;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

// Unlike the mermaid box this follows the box's height: a box at y 200 opens at y 263.
engine::Vec2 CWinOdysseusBox::openingPosition(Widget* box) const {
    return engine::Vec2(box->getPositionX(), box->getPositionY() + 63.f);
}

// Tag 0 gives x 302, the place tag 1 has in CWinMermaidBox, so the offsets differ by one step of
// 264.
engine::Vec2 CWinOdysseusBox::picturePosition(int tag) const {
    return engine::Vec2(static_cast<float>(tag * 264 + 302), 200.f);
}

// File names here have no underscore: kind 2 is game2.png, against game_2.png for the mermaid box.
std::string CWinOdysseusBox::picturePath(int kind) const {
    return "machine_four/res/ui/odysseus_box/game" + std::to_string(kind) + ".png";
}
