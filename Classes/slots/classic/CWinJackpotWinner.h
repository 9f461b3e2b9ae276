#pragma once
// The notice of another player's jackpot (reply 1006): a banner in the
// desktop's menu layer, over the lobby and the machines alike, with the
// winner's picture, the machine and the amount; it leaves by itself after
// ten seconds.
#include "Classes/ui/CWinNode.h"

#include <string>

class CMessage;
namespace engine {
class SpriteFrame;
namespace ui {
class Widget;
}
}  // namespace engine
class imgstruct;

class CWinJackpotWinner : public CWinNode {
public:
    static constexpr const char* kLayout = "ui/jackpot_winner.csb";
    static constexpr float kShowSeconds = 10.f;
    static constexpr float kPictureWidth = 65.f;

    static CWinJackpotWinner* getSharedPtr();
    static void destroyInstance();

    // Reply 1006: char machine picture, int amount, string name, string picture address.
    void parseMessage(CMessage* message);

    void enter() override;
    void exit() override;
    void update(float dt) override;

    int getMachinePicture() const { return m_machine; }
    int getAmount() const { return m_amount; }
    const std::string& getWinnerName() const { return m_name; }
    // The file the winner's picture is kept in under the writable path.
    const std::string& getPictureFile() const { return m_pictureFile; }
    float getShownTime() const { return m_elapsed; }
    engine::ui::Widget* getRootPanel() const { return m_rootPanel; }

    // "$" and the amount with thousands commas.
    static std::string amountText(int amount);
    // The picture file for a winner's name: one safe file name, never a path.
    static std::string pictureFileFor(const std::string& name);

private:
    CWinJackpotWinner() = default;
    void showPicture(engine::SpriteFrame* frame);
    void pictureLoaded(engine::Node* node, engine::SpriteFrame* frame, imgstruct* request);

    engine::ui::Widget* m_rootPanel = nullptr;
    engine::ui::Widget* m_pictureSlot = nullptr;
    int m_machine = 0;
    int m_amount = 0;
    std::string m_name;
    std::string m_url;
    std::string m_pictureFile;
    float m_elapsed = 0.f;
};
