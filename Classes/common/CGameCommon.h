#pragma once
// Number, money, date and time texts; the digit-picture widgets and atlas
// labels of the game's art; the win animation of every reel icon.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
namespace ui {
class Widget;
class TextAtlas;
}
}
class CSpineAnimation;

// Selects the art of a number-picture widget (see pictureSetFor).
typedef int GAME_NUMBER_TYPE;

// Where a family puts a given icon's animation, and how big.
struct IconAnimInfo {
    std::string path;   // without ".json" / ".atlas"
    float x = 0.f;
    float y = 0.f;
    float scale = 1.f;
};

class CGameCommon {
public:
    static CGameCommon* sharedGameCommon();
    // Drops the shared one; the next sharedGameCommon() makes a fresh one (tests start clean).
    static void destroyInstance();

    static constexpr int kCoinSeparatorWidth = 16;
    static constexpr int kCoinSignWidth = 35;

    void intToString(int value, std::string* out);
    void intToCommaString(int value, std::string* out);
    void longToCommaString(long long value, std::string* out);
    std::string getNumberString(int value);
    void intToMoneyString(int value, std::string* out);
    void intToTimeString(int seconds, std::string* out);
    void longToDateString(long long ms, std::string* out);
    std::string getDateBySecond(long long ms);
    bool isRound(int year);
    void intToBinary(unsigned value, std::vector<int>& out, int n);
    void split(std::string& text, std::string& separator, std::vector<std::string>* out);

    engine::ui::Widget* getGoldNumMoney(int value);
    engine::ui::Widget* getGameNumber(GAME_NUMBER_TYPE type, float value, bool withIcon);
    engine::ui::Widget* gameNumberHelp(engine::ui::Widget* parent, const char* name, GAME_NUMBER_TYPE type,
                                       int value);
    static int pictureSetFor(GAME_NUMBER_TYPE type);
    const std::vector<uint8_t>& getNumberWidths(int set) const;
    const std::vector<uint8_t>& getCoinWidths() const { return m_coinWidths; }
    const std::vector<uint8_t>& getAlternativeStrip(int reel) const;

    engine::ui::TextAtlas* createGambleYouLoseLabelAtlas();
    engine::ui::TextAtlas* createLevelUpBetLabelAtlas();
    engine::ui::TextAtlas* createMachineUnlockLabelAtlas();
    engine::ui::TextAtlas* createInviteLabel1Atlas();
    engine::ui::TextAtlas* createInviteLabel2Atlas();
    engine::ui::TextAtlas* createInviteLabel3Atlas();
    engine::ui::TextAtlas* createFriendsListLabel1Atlas();
    engine::ui::TextAtlas* createFriendsListLabel2Atlas();

    // The path, offset and scale of (machine, icon); false when there is none.
    static bool iconAnimationInfo(int machineIndex, int icon, IconAnimInfo* out);
    CSpineAnimation* createIconAnimationByTypeAndIndex(int machineIndex, char icon);
    CSpineAnimation* createIconAnimation(char icon);
    CSpineAnimation* createIconAnimation2(char icon);
    CSpineAnimation* createIconAnimation4(char icon);
    CSpineAnimation* createIconAnimationClassic0(char icon);
    CSpineAnimation* createIconAnimationClassic3(char icon);
    CSpineAnimation* createIconAnimationNinja(char icon);
    CSpineAnimation* createIconAnimationEgypt(char icon);

    void animCallBackRemove(engine::Node* node);

private:
    CGameCommon();
    CSpineAnimation* makeIconAnimation(int machineIndex, char icon);
    static engine::ui::TextAtlas* makeAtlas(const char* charMap, float w, float h);

    std::vector<uint8_t> m_coinWidths;
    std::vector<std::vector<uint8_t>> m_numberWidths;
    std::vector<std::vector<uint8_t>> m_altStrips;
};
