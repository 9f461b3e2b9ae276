#pragma once
// The machine catalogue: the video machines in server order, the four
// classic-list records, the current machine, the classic jackpot table and
// the classic unlock flags. Filled only from server messages.
//
// Indexes from the server are checked before use: a value outside the list
// or table it addresses is logged and ignored.
#include "Classes/machine/CMachine.h"
#include "engine/base/Types.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CMessage;

enum MACHINE_TYPE {
    MACHINE_VIDEO = 0,
    MACHINE_CLASSIC = 1,
};

class CMachineManager {
public:
    static constexpr int kClassicCount = 4;
    static constexpr int kJackpotLevels = 11;
    static constexpr int kFirstClassicIndex = 5;

    // What the lobby and the unlock panels are told; each is optional
    // (the windows that own them set them).
    struct Listener {
        std::function<void(int)> receiveEnterMachine;
        std::function<void(int)> receiveEnterClassic;
        std::function<void(int type, int index)> unlockMachineSuccess;
        std::function<void(int type, int index)> newSlotsUnlocked;
        std::function<void(int position)> levelUpUnlock;
    };

    static CMachineManager* sharedMachineManager();
    // Drops the shared one; the next sharedMachineManager() makes a fresh one (tests start clean).
    static void destroyInstance();

    virtual bool getClassicFirstUnlock() const { return m_classicUnlock[0]; }
    virtual void setClassicFirstUnlock(bool on) { m_classicUnlock[0] = on; }
    virtual bool getClassicSecondUnlock() const { return m_classicUnlock[1]; }
    virtual void setClassicSecondUnlock(bool on) { m_classicUnlock[1] = on; }
    virtual bool getClassicThirdUnlock() const { return m_classicUnlock[2]; }
    virtual void setClassicThirdUnlock(bool on) { m_classicUnlock[2] = on; }
    virtual bool getClassicFourUnlock() const { return m_classicUnlock[3]; }
    virtual void setClassicFourUnlock(bool on) { m_classicUnlock[3] = on; }

    std::vector<CMachine*> getMachineList() const;
    // Null (logged) for a position with no record; 5 gives classic record 0.
    CMachine* getMachineByIndex(int index) const;
    CMachine* getClassicByIndex(int index) const;
    int getCurrentMachineIndex() const { return m_currentMachine; }
    int getCurrentClassicIndex() const { return m_currentClassic; }
    CMachine* getCurrentMachine() const;
    bool getIsMachineUnlockByTypeAndIndex(int type, int index) const;
    // 0 for a cell outside the table.
    int getJackpotByClassicAndIndex(int classic, int betIndex) const;
    int getJackpotMaxByClassic(int classic) const;

    // Tutorial positions of the current video machine's bottom menu; the
    // origin until a screen answers for it.
    engine::Vec2 getSpinBtnPosition() const;
    engine::Vec2 getAutoBtnPosition() const;
    engine::Vec2 getGambleBtnPosition() const;
    engine::Vec2 getAddBetBtnPosition() const;
    engine::Rect getYouWinRect() const;
    using PositionQuery = std::function<engine::Vec2(int which)>;
    // which: 0 spin, 1 auto-spin, 2 gamble, 3 raise bet.
    void setPositionQuery(PositionQuery query) { m_positionQuery = std::move(query); }

    void parseMachineList(CMessage* message);
    void parseSelectMachineMessage(CMessage* message);
    void parseSelectClassicMessage(CMessage* message);
    void parseMachineState(CMessage* message);
    void parseJackpotLobby(CMessage* message);
    void parseJackpotClassic(CMessage* message);
    // Reply 104: char list type, char index.
    void parseMachineUnlock(CMessage* message);

    Listener& listener() { return m_listener; }

    // Spin answers: reply 12 into the current video record (ignored while no
    // video machine is current), reply 1002 into the current classic record;
    // then the screen registered for that machine starts its reels, if it is
    // on stage.
    void parseSpinMessage(CMessage* message);
    void parseSpinClassicMessage(CMessage* message);
    // Sends the spin request of the current machine: 12 for a video machine,
    // 1002 for the classic list. False (nothing sent) when no machine is
    // current or the channel refused it.
    bool sendSpinRequest(int totalBet, uint8_t boost);

    // The slot screens register here while they exist; either function may
    // be empty. A screen unregisters (clearSpinScreen) when it goes away.
    struct SpinScreen {
        std::function<bool()> isOnStage;
        std::function<void()> reelSpinStart;
    };
    void setSpinScreen(MACHINE_TYPE type, int index, SpinScreen screen);
    void clearSpinScreen(MACHINE_TYPE type, int index);

private:
    CMachineManager();
    virtual ~CMachineManager() = default;

    int highestVideoBetColumn() const;
    void startScreenReels(MACHINE_TYPE type, int index);

    // Records are reused across machine lists, so a screen holding one
    // never points at freed memory; positions past the current list are
    // kept aside rather than freed.
    std::vector<std::unique_ptr<CMachine>> m_machines;
    size_t m_machineCount = 0;
    int m_currentMachine = 0;
    std::vector<std::unique_ptr<CMachine>> m_classics;
    int m_currentClassic = 0;
    std::array<std::array<int, kJackpotLevels>, kClassicCount> m_jackpots{};
    std::array<bool, kClassicCount> m_classicUnlock{};
    Listener m_listener;
    PositionQuery m_positionQuery;
    std::array<SpinScreen, 4> m_videoScreens{};
    std::array<SpinScreen, kClassicCount> m_classicScreens{};
};
