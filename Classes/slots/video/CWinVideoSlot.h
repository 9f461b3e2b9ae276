#pragma once
// The five-reel, three-row video machines on the shared spin cycle. What
// the four machines change (layout, reel geometry, cover, pay table, intro,
// anticipation, free-spin weather) is data of VideoMachineSpec; the
// cascading machine and the first machine's wild reward override the few
// steps that differ.
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/slots/screen/IWinSlot.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Classes/machine/reels/CM3SingleReel.h"
#include "Classes/machine/reels/CSingleReel.h"
#include "Classes/machine/show/CM3MachineShow.h"
#include "Classes/machine/show/CMachineShow.h"

struct VideoMachineSpec {
    enum Anticipation { ANTICIPATION_NONE, ANTICIPATION_RING, ANTICIPATION_BUBBLES };
    int index = 0;
    int audioType = 2;
    int balanceType = 0;
    bool downloaded = false;       // layout and icons below the writable path
    const char* package = "";
    const char* layout = "";       // relative to the package folder (or res/)
    const char* iconFolder = "";   // likewise
    const char* reelPanel = "ScrollView_reel";
    const char* coverName = "Image_cover";   // "" for none
    bool cascade = false;
    short n = 4, w = 173, h = 179, xo = 70, yo = 120;
    uint8_t payPages = 9;
    const char* payPicture = "";   // + page + ".png"
    bool ownPayTable = true;       // "Layer_payTable" in the layout, else ui/slot_paytable.csb
    const char* introAnim = "";    // the feature intro, played once
    float introX = 700.f, introY = 0.f;
    Anticipation anticipation = ANTICIPATION_RING;
    const char* weatherPanel = "Panel_wave";   // the free-spin decorations
    bool gamble = true;
    std::array<std::array<int, 4>, 5> opening{};   // first four icons of each strip
};

class CWinVideoSlot : public CWinBaseSlot, public CWinMachine {
public:
    static constexpr float kHoldLimit = 2.0f;
    static constexpr const char* kHoldRing = "anim/effect/quan0826001/skeleton";
    static constexpr const char* kBubble = "particle/bubble.plist";
    static constexpr int kStripLength = 131;

    // The five strips of a machine: the shared table with the machine's
    // own first four icons.
    static std::vector<std::vector<int>> reelStrips(const std::array<std::array<int, 4>, 5>& opening);

    const VideoMachineSpec& desc() const { return m_spec; }
    std::string layoutPath() const;
    std::string iconFolder() const;

    // Shared by both interfaces.
    void setIconVisible(short row, short column, bool visible) override;
    void setCoverPanel(bool visible) override;
    void machineShowComplete(bool mayStop) override;

    void enter() override;
    void exit() override;
    void clickSpin() override;
    void clickPaytable() override;
    void freeGameEnterPlayAnim() override;
    void freeGameEnter(float dt) override;
    void startFreeGame(engine::Ref* obj) override;
    void onSingleReelStop(engine::Ref* reel) override;
    void setReelIcon(short reel, short row, short icon) override;
    bool getIsBigWin() override;
    void setPayTablePage(short page);
    // The wild reward is over: show the win and give the reels their icons.
    void callBack();
    void showWildAnim();

    // Read-outs for tests.
    CMachineShow* getShow() const { return m_show.get(); }
    CM3MachineShow* getM3Show() const { return m_m3Show.get(); }
    const std::vector<engine::RefPtr<CSingleReel>>& getSingleReels() const { return m_singleReels; }
    const std::vector<engine::RefPtr<CM3SingleReel>>& getM3Reels() const { return m_m3Reels; }
    engine::Node* getAnticipationEffect() const { return m_anticipationEffect; }
    engine::ui::Widget* getPayLayer() const { return m_payLayer.get(); }
    short getPayPage() const { return m_payPage; }
    engine::ui::Widget* seek(const char* name) const;
    // Random numbers in [0, 1) for the weather pauses.
    static std::function<float()>& random();
    static std::function<float()> defaultRandom();

protected:
    explicit CWinVideoSlot(const VideoMachineSpec& desc);

    void buildScreen() override;
    int stopRows() const override { return 3; }
    bool holdStop(short reel) override;
    size_t reelCount() const override;
    void startReelAt(size_t k) override;
    void stopReelAt(size_t k) override;
    bool isOwnReel(engine::Ref* obj) const override;
    void updateReels(float dt) override;
    void resetReels() override;
    void startPresentation(bool autoSpin, bool bigWin) override;
    void stopPresentation() override;
    void showStopWin(int win) override;

    // The free-spin weather of each machine.
    virtual void startWeather();
    virtual void stopWeather();
    void openFeature(bool resume);
    void clearIntro();
    void removeHoldEffect();
    // Bonus icons on the reels before `reel` (the anticipation count).
    virtual int bonusIconsBefore(short reel) const;
    // Takes "Layer_payTable" out of the layout and wires its buttons.
    void takePayLayer();

    VideoMachineSpec m_spec;
    std::vector<engine::RefPtr<CSingleReel>> m_singleReels;
    std::vector<engine::RefPtr<CM3SingleReel>> m_m3Reels;
    engine::RefPtr<CMachineShow> m_show;
    engine::RefPtr<CM3MachineShow> m_m3Show;
    engine::RefPtr<engine::ui::Widget> m_black;      // carrier of the feature intro
    engine::RefPtr<engine::ui::Widget> m_payLayer;
    engine::ui::Widget* m_lineLayer = nullptr;
    engine::ui::Widget* m_animLayer = nullptr;
    engine::ui::Widget* m_wave = nullptr;
    engine::Node* m_intro = nullptr;
    short m_payPage = 1;
    bool m_holdSounded = false;
    std::vector<engine::RefPtr<engine::Node>> m_seaLife;   // the second machine's free-spin sea
};
