// The game core's singletons and hooks, put back to their program-start
// state after each test (see tests/support/SingletonReset.h). One line per
// singleton; windows drop out of their parents as they go.
#include "Classes/app/CGameManager.h"
#include "Classes/app/CState.h"
#include "Classes/app/CStateLogin.h"
#include "Classes/app/CStatePlay.h"
#include "Classes/app/CStateStart.h"
#include "Classes/app/GameSetting.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/bonus/BonusGames.h"
#include "Classes/bonus/CWinBanShee.h"
#include "Classes/bonus/CWinCaptainDrinkGame.h"
#include "Classes/bonus/CWinFireBox.h"
#include "Classes/bonus/CWinNavyAttackPirate.h"
#include "Classes/bonus/CWinOctopusAttackGame.h"
#include "Classes/bonus/CWinRotateBottle.h"
#include "Classes/bonus/CWinWild.h"
#include "Classes/bonus/CWinGameble.h"
#include "Classes/bonus/second/CWinMermaidGift.h"
#include "Classes/bonus/second/CWinMermaidTreasure.h"
#include "Classes/bonus/second/CWinPrinceWife.h"
#include "Classes/bonus/second/CWinSeaWitchRoom.h"
#include "Classes/bonus/second/CWinWitchMagic.h"
#include "Classes/bonus/CWinOpeningBox.h"
#include "Classes/bonus/CWinPoseidonGameSelect.h"
#include "Classes/bonus/four/CWinGiantSheep.h"
#include "Classes/bonus/four/CWinOdysseusSweetWine.h"
#include "Classes/bonus/four/CWinScoullarBattle.h"
#include "Classes/bonus/third/CWinGoddessOrdeal.h"
#include "Classes/bonus/third/CWinGoddessPick.h"
#include "Classes/bonus/third/CWinGoldChariot.h"
#include "Classes/bonus/third/CWinPoseidonArtifact.h"
#include "Classes/common/CCommonConfig.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/common/CGameCommon.h"
#include "Classes/data/CMailManager.h"
#include "Classes/data/CPlayer.h"
#include "Classes/machine/CMachineManager.h"
#include "Classes/machine/show/CMachineShow.h"
#include "Classes/net/CHttpManager.h"
#include "Classes/net/CMessageReceive.h"
#include "Classes/net/CMessageSend.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/platform/PlatformHooks.h"
#include "Classes/resource/CGameResourceManager.h"
#include "Classes/resource/ImageDownloader.h"
#include "Classes/slots/BigWinPanel.h"
#include "Classes/slots/CWinBaseSlot.h"
#include "Classes/slots/classic/CWinClassicSlot.h"
#include "Classes/slots/video/CWinMachines.h"
#include "Classes/slots/video/VideoFeature.h"
#include "Classes/ui/CWinAlertPanel.h"
#include "Classes/ui/CWinDesktop.h"
#include "Classes/ui/CWinLoadingPanel.h"
#include "Classes/ui/CWinTouchLayer.h"
#include "Classes/ui/bonus/BonusPanels.h"
#include "Classes/ui/bonus/CWinCollectBonusPanel.h"
#include "Classes/ui/bonus/CWinDailyBonusPanel.h"
#include "Classes/ui/bonus/CWinOpenChest.h"
#include "Classes/ui/bonus/CWinTreasureLibrary.h"
#include "Classes/ui/levelup/LevelUpPanels.h"
#include "Classes/ui/lobby/CWinGameMain.h"
#include "Classes/ui/mail/CWinMailPanel.h"
#include "Classes/ui/menu/CWinMenuBottom.h"
#include "Classes/ui/panels/CWinAdPanel.h"
#include "Classes/ui/panels/CWinAnnouncementPanel.h"
#include "Classes/ui/panels/CWinJackpotWin.h"
#include "Classes/ui/panels/CWinHallowmasActivityPanel.h"
#include "Classes/slots/classic/CWinJackpotWinner.h"
#include "Classes/ui/topmenu/CWinMenuTop.h"
#include "tests/support/SingletonReset.h"

namespace {

// The game server's channel: its worker is joined before anything else goes.
TM_SINGLETON_RESET(Threads, CHttpManager::destroyInstance);

// Hooks and providers first, so that no window leaving below calls into a test.
TM_SINGLETON_RESET(Game, CWinDesktop::clearProviders);
// hooks() gives a reference to the stored struct, so assigning a fresh one drops every callback in
// a single step, and a field added to the struct later is covered too. An assignment cannot be
// passed by name like destroyInstance, hence the lambda.
TM_SINGLETON_RESET(Game, [] { CWinGameMain::hooks() = LobbyHooks(); });
// MenuTopTest fills these with lambdas that capture the fixture. Its TearDown empties them as
// well; this line covers a test that fills them and does not clean up.
TM_SINGLETON_RESET(Game, [] { CWinMenuTop::hooks() = MenuTopHooks(); });
TM_SINGLETON_RESET(Game, [] { CWinMenuBottom::hooks() = MenuBottomHooks(); });
// The same pattern through a free function: the struct belongs to no window class, so destroying
// the level-up panels further down would not be a substitute for this line.
TM_SINGLETON_RESET(Game, [] { levelUpHooks() = LevelUpHooks(); });
TM_SINGLETON_RESET(Game, [] { bonuspanels::hooks() = bonuspanels::Hooks(); });
TM_SINGLETON_RESET(Game, [] { CWinBaseSlot::hooks() = SlotScreenHooks(); });
// A single opener is stored here instead of a struct of hooks, so null is the empty state.
TM_SINGLETON_RESET(Game, [] { videofeature::setOpener(nullptr); });
TM_SINGLETON_RESET(Game, bonusgames::clearGames);
TM_SINGLETON_RESET(Game, [] { CWinTouchLayer::setTestPanelProvider(nullptr); });
// wildPanelOpener() is assigned through the reference it returns, so null replaces the stored
// opener itself and not a copy.
TM_SINGLETON_RESET(Game, [] { CMachineShow::wildPanelOpener() = nullptr; });
// The random source gets its default back instead of null, because a slot screen needs something
// to draw from. Without this line, fixed draws set by one test would decide the results of the
// next.
TM_SINGLETON_RESET(Game, [] { CWinVideoSlot::random() = CWinVideoSlot::defaultRandom(); });
TM_SINGLETON_RESET(Game, [] { platform::setJavaLayerStandIn(nullptr); });
// Receivers is replaced as a whole, like the hook structs, so nothing registered by one test is
// still called in the next.
TM_SINGLETON_RESET(Game, [] { platform::receivers() = platform::Receivers(); });

// Windows and states.
TM_SINGLETON_RESET(Game, CWinAlertPanel::destroyInstance);
// From here to the desktop each window is destroyed by its own line. A new window singleton needs
// its line in this block, before CWinDesktop, or its state carries over into the next test.
TM_SINGLETON_RESET(Game, CWinLoadingPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinAnnouncementPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinAdPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinJackpotWin::destroyInstance);
TM_SINGLETON_RESET(Game, CWinJackpotWinner::destroyInstance);
TM_SINGLETON_RESET(Game, CWinHallowmasActivityPanel::destroyInstance);
TM_SINGLETON_RESET(Game, BigWinPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinFireBox::destroyInstance);
TM_SINGLETON_RESET(Game, CWinRotateBottle::destroyInstance);
TM_SINGLETON_RESET(Game, CWinCaptainDrinkGame::destroyInstance);
TM_SINGLETON_RESET(Game, CWinNavyAttackPirate::destroyInstance);
TM_SINGLETON_RESET(Game, CWinOctopusAttackGame::destroyInstance);
TM_SINGLETON_RESET(Game, CWinBanShee::destroyInstance);
TM_SINGLETON_RESET(Game, CWinWild::destroyInstance);
// Two lambdas: the outer one is the reset step, the inner one is the value it stores, a picker
// that answers 0 each time. The picker is reached through the class and not an instance, so it can
// be set after the window above it has been destroyed.
TM_SINGLETON_RESET(Game, [] { CWinBanShee::lookPicker() = [] { return 0; }; });
TM_SINGLETON_RESET(Game, CWinGameble::destroyInstance);
// This class, like CWinOdysseusBox, CWinGiantCrown and CWinGoddessOliver below, has no include of
// its own name above; its declaration comes in through one of the other headers. Keep that in mind
// before dropping an include that looks unused.
TM_SINGLETON_RESET(Game, CWinMermaidBox::destroyInstance);
TM_SINGLETON_RESET(Game, CWinSeaWitchRoom::destroyInstance);
TM_SINGLETON_RESET(Game, CWinWitchMagic::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMermaidTreasure::destroyInstance);
TM_SINGLETON_RESET(Game, CWinPrinceWife::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMermaidGift::destroyInstance);
TM_SINGLETON_RESET(Game, CWinOdysseusBox::destroyInstance);
TM_SINGLETON_RESET(Game, CWinPoseidonGameSelect::destroyInstance);
TM_SINGLETON_RESET(Game, CWinGoldChariot::destroyInstance);
TM_SINGLETON_RESET(Game, CWinPoseidonArtifact::destroyInstance);
TM_SINGLETON_RESET(Game, CWinGoddessOrdeal::destroyInstance);
TM_SINGLETON_RESET(Game, CWinGiantCrown::destroyInstance);
TM_SINGLETON_RESET(Game, CWinGoddessOliver::destroyInstance);
TM_SINGLETON_RESET(Game, CWinOdysseusSweetWine::destroyInstance);
TM_SINGLETON_RESET(Game, CWinScoullarBattle::destroyInstance);
TM_SINGLETON_RESET(Game, CWinGiantSheep::destroyInstance);
TM_SINGLETON_RESET(Game, CWinLevelUpPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinLevelUpUnlockPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMachineUnlockPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinNewSlots::destroyInstance);
TM_SINGLETON_RESET(Game, CWinClassicFirst::destroyInstance);
TM_SINGLETON_RESET(Game, CWinClassicThird::destroyInstance);
TM_SINGLETON_RESET(Game, CWinSlotNinja::destroyInstance);
TM_SINGLETON_RESET(Game, CWinSlotEgypt::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMailPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinDailyBonusPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinCollectBonusPanel::destroyInstance);
TM_SINGLETON_RESET(Game, CWinOpenChest::destroyInstance);
TM_SINGLETON_RESET(Game, CWinTreasureLibrary::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMachineFirst::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMachineSecond::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMachineThird::destroyInstance);
TM_SINGLETON_RESET(Game, CWinMachineFour::destroyInstance);
// The lobby, the menus and the touch layer go after the panels and machine screens but before the
// desktop that carries them.
TM_SINGLETON_RESET(Game, CWinGameMain::destroyInstance);
// On screen the bar is a child of the desktop's menu layer, so it has to leave while that layer
// still exists.
TM_SINGLETON_RESET(Game, CWinMenuTop::destroyInstance);
TM_SINGLETON_RESET(Game, CWinTouchLayer::destroyInstance);
// Last of the windows: its layers are the parents the others drop out of. Moved further up, it
// would take those layers away before their children had gone.
TM_SINGLETON_RESET(Game, CWinDesktop::destroyInstance);
TM_SINGLETON_RESET(Game, CStateStart::destroyInstance);
TM_SINGLETON_RESET(Game, CStateLogin::destroyInstance);
TM_SINGLETON_RESET(Game, CStatePlay::destroyInstance);
// A static of the class, which destroying the three state objects does not touch. Left alone, it
// would make the next test begin in the state the last one ended in.
TM_SINGLETON_RESET(Game, [] { CState::currentState_ = 0; });

// Data and managers.
TM_SINGLETON_RESET(Game, CGameManager::destroyInstance);
// Both ends of the messaging go before the player and the managers whose data the messages deal
// with.
TM_SINGLETON_RESET(Game, CMessageReceive::destroyInstance);
// WindowFixture hangs an observer on this object that captures the fixture; closeDevice() takes it
// off again, so the fixture must call that before it dies.
TM_SINGLETON_RESET(Game, CMessageSend::destroyInstance);
TM_SINGLETON_RESET(Game, CMachineManager::destroyInstance);
TM_SINGLETON_RESET(Game, CMailManager::destroyInstance);
// LoginRecord::applyTo and the setters used by the tests write into this shared player. Without
// the reset, a level or balance from one test would be the starting point of the next. It follows
// the windows because they show its values.
TM_SINGLETON_RESET(Game, CPlayer::destroyInstance);
TM_SINGLETON_RESET(Game, ImageNotificationCenter::destroyInstance);
// WindowFixture points this manager at a local port where nothing listens, and does so again for
// each device it opens.
TM_SINGLETON_RESET(Game, CGameResourceManager::destroyInstance);
TM_SINGLETON_RESET(Game, CAudioManager::destroyInstance);
TM_SINGLETON_RESET(Game, CGameCommon::destroyInstance);
TM_SINGLETON_RESET(Game, CGameCamera::destroyInstance);
// The configuration and the settings come at the end, so that anything above which still reads
// them while it is being destroyed finds them in place.
TM_SINGLETON_RESET(Game, CCommonConfig::destroyInstance);
TM_SINGLETON_RESET(Game, GameSetting::destroyInstance);

} // namespace
