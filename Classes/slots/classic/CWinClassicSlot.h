#pragma once
// The classic list on the shared spin cycle. Entries 0 and 1 (the vampire
// machine with its shaped grid and blood moon, and the machine with column
// multipliers) are three-row screens on the video slot; entries 2 and 3
// (ninja, egypt) are four-row screens on the slot base. What differs per
// machine is data of ClassicMachineSpec; the jackpot meter, the 1004
// refresh and the jackpot-win panel are JackpotDuty.
#include "Classes/machine/reels/CMachineReel.h"
#include "Classes/machine/show/CClassicShow.h"
#include "Classes/machine/show/CMachineShowBase.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/slots/classic/CWinJackpot.h"
#include "Classes/slots/video/CWinVideoSlot.h"

struct ClassicMachineSpec {
    int classicIndex = 0;
    VideoMachineSpec video;          // layout, geometry, pay table, intro
    const char* machineIntro = "";   // the machine's own transition animation
    const char* holdAnim = "";       // anticipation effect
};

class CWinClassicSlot : public CWinVideoSlot {
public:
    static constexpr const char* kBloodMoonEvent = "blood_moon_event";
    static constexpr const char* kBloodAnim = "classic_first/res/anim/xue0828001/skeleton";
    static constexpr const char* kBloodLoopAnim = "classic_first/res/anim/xue0828002/skeleton";
    static constexpr float kMoonDelay = 1.0f;
    static constexpr float kVampireDelay = 2.0f;

    int classicIndex() const { return m_classic.classicIndex; }
    bool isShaped() const { return m_classic.classicIndex == 0; }

    void enter() override;
    void exit() override;
    void update(float dt) override;
    void allReelStop() override;
    bool isFreeSpinStart() override;
    void freeGameEnter(float dt) override;
    void freeGameEnterPlayAnim() override;

    // The blood moon: icon 13 on the last reel.
    bool isBloodMoon() const;
    // The vampire mark: 1 + the last reel whose whole stop list was the vampire.
    short getVampireMark() const { return m_vampireMark; }
    void redMoonComplete();
    void vampireReel();
    void reelAnimComplete(engine::Node* anim);

    CClassicShow* getClassicShow() const { return m_classicShow.get(); }
    const JackpotDuty& getJackpot() const { return m_jackpot; }

protected:
    explicit CWinClassicSlot(const ClassicMachineSpec& desc);

    void buildScreen() override;
    int bonusIconsBefore(short reel) const override;
    void stopReelAt(size_t k) override;
    void startPresentation(bool autoSpin, bool bigWin) override;
    void stopPresentation() override;
    void showStopWin(int win) override;
    void startReelAt(size_t k) override;
    void clearBlood();
    void finishStop();

    ClassicMachineSpec m_classic;
    engine::RefPtr<CClassicShow> m_classicShow;
    JackpotDuty m_jackpot;
    short m_vampireMark = 0;
    bool m_moonRun = false;   // this spin's moon sequence has been run
};

class CWinClassicFirst : public CWinClassicSlot {
public:
    static CWinClassicFirst* sharedPtr();
    static void destroyInstance();
    static ClassicMachineSpec makeSpec();

private:
    CWinClassicFirst();
};

class CWinClassicThird : public CWinClassicSlot {
public:
    static CWinClassicThird* sharedPtr();
    static void destroyInstance();
    static ClassicMachineSpec makeSpec();

    CClassicMachineThirdShow* getThirdShow() const;

private:
    CWinClassicThird();
};

// The four-row screens.
class CWinSlot4X5 : public CWinBaseSlot {
public:
    static constexpr const char* kPumpkinRewardEvent = "pumpkin_reward_event";
    static constexpr float kHoldLimit = 2.0f;

    int classicIndex() const { return m_classic.classicIndex; }
    void enter() override;
    void exit() override;
    void update(float dt) override;
    bool isFreeSpinStart() override;
    void freeGameEnterPlayAnim() override;

    CMachineShowBase* getShow() const { return m_show.get(); }
    const JackpotDuty& getJackpot() const { return m_jackpot; }
    engine::ui::Widget* seek(const char* name) const;
    static constexpr const char* kPumpkinOutAnim = "slot_egypt/res/anim/nanguachu1014/skeleton";
    static constexpr const char* kPumpkinInAnim = "slot_egypt/res/anim/nanguajin1014/skeleton";
    // The collectible count of the egypt machine.
    void updatePumpkin();
    // "pumpkin_reward_event": the pumpkins won fly in, then the count.
    void pumpkinRewardHandler();
    bool arePumpkinsFlying() const { return m_pumpkinsFlying; }
    // A tap on the counter: the pumpkin exchange with the player's total.
    void openPumpkinExchange();

protected:
    explicit CWinSlot4X5(const ClassicMachineSpec& desc);

    void buildScreen() override;
    bool holdStop(short reel) override;
    void stopReelAt(size_t k) override;
    void startPresentation(bool autoSpin, bool bigWin) override;
    void stopPresentation() override;
    void showStopWin(int win) override;
    void removeHoldEffect();

    ClassicMachineSpec m_classic;
    engine::RefPtr<CMachineShowBase> m_show;
    JackpotDuty m_jackpot;
    bool m_holdSounded = false;
    bool m_pumpkinsFlying = false;
};

class CWinSlotNinja : public CWinSlot4X5 {
public:
    static CWinSlotNinja* sharedPtr();
    static void destroyInstance();
    static ClassicMachineSpec makeSpec();

private:
    CWinSlotNinja();
};

class CWinSlotEgypt : public CWinSlot4X5 {
public:
    static CWinSlotEgypt* sharedPtr();
    static void destroyInstance();
    static ClassicMachineSpec makeSpec();

private:
    CWinSlotEgypt();
};

// Game types 5 to 8 on the desktop.
void registerClassicMachines();
