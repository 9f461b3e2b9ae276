#pragma once
// The sea witch's room: twenty cups; every cup picked is answered by the
// server with coins (pick again), the witch's staff (her wheel opens over
// the room, then picking goes on) or the end of the bonus.
#include "Classes/bonus/second/CSecondBonusWindow.h"
#include "Classes/net/CommandIds.h"

#include <cstdint>
#include <vector>

class CSpineAnimation;

class CWinSeaWitchRoom : public CSecondBonusWindow {
public:
    static constexpr short kPickCmd = cmd::out::SeaWitchRoom;
    static constexpr const char* kLayout = "machine_second/res/ui/witch_room.csb";
    static constexpr const char* kCupTexture = "machine_second/res/ui/witch_room/1.png";
    static constexpr const char* kPiece = "machine_second/res/ui/witch_room/piece.png";
    static constexpr const char* kStaff = "machine_second/res/ui/witch_room/staff.png";
    static constexpr const char* kAngryWitch = "machine_second/res/anim/freeGameSecond/witchAngry0512001/skeleton";
    static constexpr const char* kLaughWitch = "machine_second/res/anim/freeGameSecond/witchLaugh0512001/skeleton";
    static constexpr const char* kBurst = "machine_second/res/anim/freeGameSecond/xiangzibao150610/xiangzibao150610";
    static constexpr int kCupCount = 20;
    static constexpr uint8_t kStaffMark = 20;
    enum Kind : char { KIND_COINS = 0, KIND_END = 1, KIND_WHEEL = 2 };

    static CWinSeaWitchRoom* sharedWinSeaWitchRoom();
    static void destroyInstance();

    // Re-entry: the total, the cups taken (non-zero; 20 = the staff cup),
    // the chips list (kept, not shown) and whether the wheel is pending.
    void setData(int total, const std::vector<uint8_t>& selected, const std::vector<uint8_t>& chips, bool isWheel);

    void enter() override;
    void exit() override;
    void reset();
    void onClick(engine::Ref* sender, engine::ui::Widget::TouchEventType type) override;
    void receiveMessage(char cup, char kind, int pickWin, int total);
    // The witch's wheel hands its total back.
    void witchMagicCallBack(engine::Ref* value);
    void witchAnimFinish(engine::Node* node);

    engine::ui::Widget* getCup(int tag) const { return getBoardItem(tag); }
    int getTotal() const { return m_total; }
    bool isCupLive(int tag) const;

private:
    CWinSeaWitchRoom();
    void initUI();
    void openWheel();
    void markAt(int cup, const char* picture);

    int m_total = 0;
    char m_lastKind = 0;
    int m_lastPickWin = 0;
    int m_lastCup = -1;
    std::vector<uint8_t> m_selected;
    std::vector<uint8_t> m_chips;
    bool m_openWheel = false;
    CSpineAnimation* m_angryWitch = nullptr;
    CSpineAnimation* m_laughWitch = nullptr;
    bool m_reacting = false;
};
