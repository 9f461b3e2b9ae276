#pragma once
// The treasure vault: it fills with every paid spin; once the server lets it
// be opened, three taps open it and the third asks for the coins (317).
#include "Classes/ui/CWinNode.h"
#include "engine/ui/Widget.h"

class CSpineAnimation;
namespace engine {
namespace ui {
class UILayer;
class ImageView;
class TextBMFont;
}
}

class CWinTreasureLibrary : public CWinNode {
public:
    static constexpr int kTouchPriority = -126;
    static constexpr const char* kLayout = "ui/treasure_library.csb";
    static constexpr float kHintSeconds = 5.f;

    static CWinTreasureLibrary* sharedPtr();
    static void destroyInstance();

    // Re-reads the vault flags of the player record (only while on screen).
    void updateDisplay();

    void enter() override;
    void exit() override;
    void update(float dt) override;

    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    char getOpenStep() const { return m_openStep; }
    bool isAppearDone() const { return m_appearDone; }
    bool isOpenIdle() const { return m_openIdle; }
    engine::ui::ImageView* getClickHint() const { return m_clickHint; }
    engine::ui::TextBMFont* getOpenAmountLabel() const { return m_openAmountLabel; }

private:
    CWinTreasureLibrary() = default;
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void tapOpen();

    engine::ui::UILayer* m_touchGroup = nullptr;
    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::TextBMFont* m_openAmountLabel = nullptr;
    engine::ui::TextBMFont* m_appearAmountLabel = nullptr;
    engine::ui::ImageView* m_clickHint = nullptr;
    CSpineAnimation* m_appearAnim = nullptr;
    CSpineAnimation* m_openAnim = nullptr;
    char m_openStep = 0;
    bool m_appearDone = false;
    bool m_openIdle = false;
    float m_hintTimer = 0.f;
};
