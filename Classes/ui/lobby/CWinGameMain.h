#pragma once
// The lobby: two sliding rows of machine cards (video and classic), the
// activity carousel, the corner buttons and the timed-bonus chest. A tap on
// a card asks the server for the machine; the answer opens it, downloading
// its package first when it is not there yet.
#include "Classes/ui/CWinNode.h"
#include "Classes/ui/lobby/LobbyHooks.h"
#include "engine/base/Ref.h"
#include "engine/ui/Widget.h"

#include <string>
#include <vector>

namespace engine {
namespace ui {
class UILayer;
class ImageView;
class TextBMFont;
}
}

enum SHOW_MODEL_TYPE : int {
    SHOW_MODEL_CLASSIC = 0,
    SHOW_MODEL_VIDEO = 1,
};

// One package download shown on a card.
struct LoadMachine {
    short kind = 0;            // 11 video, 1001 classic
    char index = 0;            // 0-3 within the row
    std::string name;          // package name
    engine::RefPtr<engine::ui::Widget> card;
    bool openWhenLoaded = false;
};

class CWinGameMain : public CWinNode {
public:
    static constexpr int kJackpotEveryFrames = 150;
    static constexpr int kCarouselEveryFrames = 120;
    static constexpr int kTagLoadBg = 1122331;
    static constexpr int kTagLoadBar = 1122332;
    static constexpr int kTagLoadSign = 1122333;
    static constexpr int kTagLoadLabel = 1122334;
    static constexpr int kTagActionPage = 2001;
    static constexpr int kRowCards = 4;
    static constexpr float kVideoInnerExtra = 1544.f;
    static constexpr float kClassicSlide = 1130.f;
    static constexpr float kRowY = 165.f;
    static constexpr const char* kLayout = "ui/gameMain.csb";

    static CWinGameMain* sharedWinGameMain();
    // Drops the shared one; the next sharedWinGameMain() makes a fresh one (tests start clean).
    static void destroyInstance();
    // Makes the lobby the desktop's game window 0 and connects it to the
    // machine catalogue's answers and the activity-over reply.
    static void registerLobby();
    // Windows of later features; unset ones are logged no-ops.
    static LobbyHooks& hooks();
    // The package of a machine ("" for video 0, which is built in).
    static const char* packageFor(short kind, int index);

    void enter() override;
    void exit() override;
    void update(float dt) override;

    void sendSelectMachine(short command, char index);
    void receiveEnterMachine(char index);
    void receiveEnterClassic(char index);
    void enterMachine(char index);
    void enterClassic(char index);
    void unlockMachineSuccess(char kind, char index);
    void setLoadingPanel(bool on);
    void addLoadMachine(char index, const std::string& name, engine::ui::Widget* card, bool openWhenLoaded,
                        short kind);
    void openLoadMachine(char index, const std::string& name, engine::ui::Widget* card, bool openWhenLoaded,
                         short kind);
    void changeShowModel(SHOW_MODEL_TYPE type);
    void updateMail(engine::Ref* obj = nullptr);
    void updateFacebookState(engine::Ref* obj = nullptr);
    void updateClassic(engine::Ref* obj = nullptr);
    void updateVipTan();
    void showVip();
    void updateChestCollectCount();
    void friendListMoveUp();
    engine::Vec2 getMachineFirstStartBtnPosition() const;
    void initActivityList();

    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onClassicClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onActivityClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // Read-outs for the tutorial, the menus and tests.
    engine::ui::UILayer* getTouchGroup() const { return m_touchGroup.get(); }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }
    short getOffsetX() const { return m_offsetX; }
    const std::vector<LoadMachine>& getLoadQueue() const { return m_loadQueue; }
    bool isFriendListMoving() const { return m_friendListMoving; }
    bool isModelMoving() const { return m_modelMoving; }
    bool isClassicShown() const { return m_classicShown; }
    int getFrameCount() const { return m_frameCount; }
    int getActivityWidth() const { return m_activityWidth; }
    short getPageIndex() const { return m_pageIndex; }
    short getPageCount() const { return m_pageCount; }
    const std::vector<engine::ui::Widget*>& getPages() const { return m_pages; }
    engine::ui::ImageView* getPageMarker() const { return m_pageMarker; }
    const std::vector<std::string>& getActivityResNames() const { return m_activityResNames; }
    const std::vector<engine::ui::TextBMFont*>& getClassicJackpots() const { return m_classicJackpots; }

private:
    CWinGameMain() = default;
    void reset();
    void initMachine(float offset);
    void initClassic(float offset);
    void buildActivityArea(engine::ui::Widget* scroll);
    void updateChest();
    void updateDownloads();
    void turnCarousel();
    void showRowSwitch();
    void wire(engine::ui::Widget* w);
    void addDownloadSign(engine::ui::Widget* sign);
    engine::ui::Widget* seek(const std::string& name) const;
    engine::ui::Widget* seekUnder(const std::string& parent, const std::string& name) const;
    void showPanel(engine::Node* panel, const char* what);
    bool classicRowLocked() const;

    engine::RefPtr<engine::ui::UILayer> m_touchGroup;
    engine::ui::Widget* m_rootPanel = nullptr;
    short m_offsetX = 0;
    std::vector<LoadMachine> m_loadQueue;
    engine::ui::Widget* m_liveImage = nullptr;
    bool m_friendListMoving = false;
    bool m_modelMoving = false;
    std::vector<engine::ui::TextBMFont*> m_classicJackpots;
    int m_frameCount = 1;
    int m_activityWidth = 0;
    short m_pageIndex = 0;
    short m_pageCount = 0;
    std::vector<engine::ui::Widget*> m_pages;
    engine::ui::ImageView* m_pageMarker = nullptr;
    std::vector<std::string> m_activityResNames;
    bool m_classicShown = false;
};
