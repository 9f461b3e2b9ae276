/*
 * Fills the lobby hooks, a reply handler and a platform callback with small functions that fetch
 * the shared panel at each call. None of them stores a panel pointer, so after destroyInstance()
 * the next call works on a fresh panel. Running it again just assigns the hooks anew.
 */
#include "Classes/ui/panels/PanelRegistration.h"

#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CommandIds.h"
#include "Classes/platform/PlatformHooks.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/panels/CWinAdPanel.h"
#include "Classes/ui/panels/CWinAnnouncementPanel.h"

void registerSmallPanels() {
    LobbyHooks& h = CWinGameMain::hooks();
    h.announcementPanel = [] { return CWinAnnouncementPanel::getSharedPtr(); };
    h.adPanel = [] { return CWinAdPanel::getSharedPtr(); };
    h.requestAnnouncement = [] { CWinAnnouncementPanel::getSharedPtr()->requestMsg(); };
    h.announcementAvailable = [] { return CWinAnnouncementPanel::getSharedPtr()->getIsAvailable(); };
    CMessageReceive::sharedMessageReceive()->setHandler(
        cmd::in::EmailSignUp, [](CMessage* m) { CWinAdPanel::getSharedPtr()->parseMsg(m); });
    platform::receivers().adSignUp = [](const std::string& data) {
        CWinAdPanel::getSharedPtr()->sendSendingIOMsg(data);
    };
}
