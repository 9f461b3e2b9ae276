#pragma once
// What the lobby opens or asks of features that live in their own modules
// (panels, the friend strip, mail and VIP state, social sign-in). Each
// module sets its entry; an entry left empty makes the lobby log the tap
// and do nothing.
#include <functional>

namespace engine {
class Node;
}

struct LobbyHooks {
    using Panel = std::function<engine::Node*()>;

    Panel livePanel;            // tournament panel
    Panel vipPanel;
    Panel mailPanel;
    Panel adPanel;              // free coins
    Panel announcementPanel;
    std::function<engine::Node*(int model)> collectBonusPanel;   // 0 chest wheel, 1 gem wheel, 2 daily free wheel
    std::function<engine::Node*(int count)> dailyBonusPanel;     // given the daily-bonus count
    Panel friendList;           // the friend strip the lobby hosts
    std::function<void()> showFriends;
    std::function<void()> openRewardPanel;
    std::function<void()> socialLogin;
    std::function<void()> requestAnnouncement;
    std::function<bool()> announcementAvailable;
    std::function<int()> unreadMailCount;
    std::function<bool()> vipHasReward;
};
