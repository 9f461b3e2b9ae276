// The Java bridges: names, signatures and arguments of every call; what the
// answers change; no effect without a Java layer; the desktop stand-in.
#include "Classes/app/CStateLogin.h"
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/platform/DesktopJavaLayer.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/platform/PlatformHooks.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

// Exercises the C++ side of the Java bridges without a JVM. Outgoing calls reach an installed
// layer as a class, method, signature and text arguments, while answers enter through the response
// functions or exported callbacks and are read back from the player, login and settings objects.
// The desktop layer joins both directions: it receives a call and supplies the answer itself. The
// installed layer and the receivers are shared by the whole process, so a case that sets them
// relies on their being cleared afterwards.
extern "C" JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(JNIEnv*, jclass, jint, jstring);
// C linkage keeps the plain symbol name that Java looks up. The cases here pass a null env
// together with null text, so the callback must not touch the env on that path.
extern "C" JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_AppLovinSDK_nativeCallback(JNIEnv*, jclass, jint, jstring);

namespace {

// Keeps the calls in arrival order for comparison by index, and gives one preset answer to each of
// them until a case changes it.
struct Recorder : platform::JavaLayerStandIn {
    struct Call {
        std::string cls, method, sig;
        std::vector<std::string> args;
    };
    std::vector<Call> calls;
    bool answer = false;
    // The last argument stays unnamed because the answer does not depend on it.
    bool call(const std::string& c, const std::string& m, const std::string& s,
              const std::vector<std::string>& a, bool) override {
        calls.push_back({c, m, s, a});
        return answer;
    }
};

class Bridges : public ::testing::Test {
protected:
    void SetUp() override { engine::setLogEcho(false); }
    // Recorders live on the stack of the test body, so the installed pointer must not outlast the
    // case.
    void TearDown() override { platform::setJavaLayerStandIn(nullptr); }
};

TEST_F(Bridges, EveryCallNamesItsClassMethodSignatureAndArguments) {
    Recorder r;
    platform::setJavaLayerStandIn(&r);
    AnroidCheckUDID::getUDID();
    AnroidCheckUDID::getAPPID();
    AnroidCheckUDID::getDeviceInfo();
    AnroidCheckUDID::openURL("https://example.org/x");
    googlePlaySDK::launchGPMarketForRate();
    FacebookInterface::login(0, nullptr);
    FacebookInterface::logout();
    FacebookInterface::getUserInfo();
    FacebookInterface::shareData("u", "t", "i", "d");
    FacebookInterface::inviteFriends({"a", "b"});
    appsFlySDK::loginAppsFly("1", "42", nullptr, nullptr);
    appsFlySDK::levelUp(7);
    InterstitialSDK::sendSendingIOMsg();
    LootsieSDK::initData();
    LootsieSDK::achievementReached("ach");
    LootsieSDK::redeemReward("r1", "r2");
    const std::string s4 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
    // Arguments arrive as text whatever their Java type: the int 7 becomes "7", a null pointer
    // becomes "", and a string array is spread out with one entry for each element. Logout takes
    // no argument in C++ yet passes "0". The rows must keep the order of the calls above.
    std::vector<Recorder::Call> want = {
        {"DeviceUuidFactory", "getUUID", "()V", {}},
        {"DeviceUuidFactory", "getAPPID", "()V", {}},
        {"DeviceUuidFactory", "getDeviceModel", "()V", {}},
        {"DeviceUuidFactory", "openURL", "(Ljava/lang/String;)V", {"https://example.org/x"}},
        {"googlePlaySDK", "launchMarketForRate", "()V", {}},
        {"FaceBookPlugin", "login", "(ILjava/lang/String;)V", {"0", ""}},
        {"FaceBookPlugin", "logout", "(I)V", {"0"}},
        {"FaceBookPlugin", "getUserInfo", "()V", {}},
        {"FaceBookPlugin", "shareData", s4, {"u", "t", "i", "d"}},
        {"FaceBookPlugin", "inviteFriends", "([Ljava/lang/String;)V", {"a", "b"}},
        {"appsFlyerSDK", "login", s4, {"1", "42", "", ""}},
        {"appsFlyerSDK", "level", "(I)V", {"7"}},
        {"AppLovinSDK", "sendSendingIOMsg", "()V", {}},
        {"LootsieRewardSDK", "lootsieInitData", "()V", {}},
        {"LootsieRewardSDK", "achievementReached", "(Ljava/lang/String;)V", {"ach"}},
        {"LootsieRewardSDK", "redeemReward", "(Ljava/lang/String;Ljava/lang/String;)V", {"r1", "r2"}},
    };
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(r.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].method);
        EXPECT_EQ(r.calls[i].cls, want[i].cls);
        EXPECT_EQ(r.calls[i].method, want[i].method);
        EXPECT_EQ(r.calls[i].sig, want[i].sig);
        EXPECT_EQ(r.calls[i].args, want[i].args);
    }
    // Each answer is the opposite of what that bridge returns without a layer: checkLogin falls
    // back to false and showAppLovinAD to true. A bridge that ignored the layer would therefore
    // fail one of these checks.
    r.answer = true;
    EXPECT_TRUE(FacebookInterface::checkLogin());
    EXPECT_EQ(r.calls.back().sig, "()Z");
    r.answer = false;
    EXPECT_FALSE(InterstitialSDK::showAppLovinAD("7"));
    EXPECT_EQ(r.calls.back().sig, "(Ljava/lang/String;)Z");
}

TEST_F(Bridges, WithoutAJavaLayerCallsDoNothingAndBooleansAnswerTheirDefault) {
    engine::LogCapture log;
    AnroidCheckUDID::getUDID();
    AnroidCheckUDID::openURL("https://example.org");
    FacebookInterface::login(0, nullptr);
    FacebookInterface::inviteFriends({"a"});
    appsFlySDK::levelUp(3);
    EXPECT_FALSE(FacebookInterface::checkLogin());
    EXPECT_TRUE(InterstitialSDK::showAppLovinAD("1"));
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "");
}

TEST_F(Bridges, DeviceAnswersGoWhereTheyBelong) {
    // The rows build on one another, so their order matters: each expects the values left by the
    // rows before it as well as its own change. Type 0 sets the account, 1 the app id and 2 the
    // device info, while type 7 and null text leave all three alone.
    struct Case {
        int type;
        const char* text;
        std::string account, appId, info;
    } cases[] = {
        {0, "dev-1", "dev-1", "", ""},
        {0, nullptr, "dev-1", "", ""},       // no text: unchanged
        {1, "app-9", "dev-1", "app-9", ""},
        {2, "Pixel|14|x", "dev-1", "app-9", "Pixel|14|x"},
        {7, "ignored", "dev-1", "app-9", "Pixel|14|x"},
        {1, nullptr, "dev-1", "app-9", "Pixel|14|x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        AnroidCheckUDID::OnGetResponse(c.type, c.text);
        EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), c.account);
        EXPECT_EQ(CStateLogin::sharedStateLogin()->getAppId(), c.appId);
        EXPECT_EQ(GameSetting::getInstance()->getDeviceInfo(), c.info);
    }
    // The model is the part of the device info before the first bar, here "Pixel" out of
    // "Pixel|14|x".
    EXPECT_EQ(GameSetting::getInstance()->getDeviceModel(), "Pixel");
}

TEST_F(Bridges, ExportedCallbacksWithoutTextChangeNothingAndNeverLogTheId) {
    engine::LogCapture log;
    CPlayer::sharedPlayer()->setAccount("keep");
    Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "keep");
    EXPECT_TRUE(log.contains("DeviceUuidFactory_nativeCallback (none)"));

    std::vector<std::string> got;
    // The lambda refers to the local list, so the receivers are reset at the end of the case,
    // before that list goes.
    platform::receivers().adSignUp = [&](const std::string& t) { got.push_back(t); };
    // Three answers give two entries: type 1 without text is handed on as a single space, type 2
    // does not reach this receiver, and type 1 with text arrives unchanged.
    Java_com_quorbel_tidemarrow_AppLovinSDK_nativeCallback(nullptr, nullptr, 1, nullptr);
    Java_com_quorbel_tidemarrow_AppLovinSDK_nativeCallback(nullptr, nullptr, 2, nullptr);
    InterstitialSDK::onGetResponse(1, "data");
    EXPECT_EQ(got, (std::vector<std::string>{" ", "data"}));
    platform::receivers() = platform::Receivers();
}

TEST_F(Bridges, SocialAnswersOfOtherTypesDoNothing) {
    Recorder r;
    platform::setJavaLayerStandIn(&r);
    FacebookInterface::OnGetResponse(2, "x");
    FacebookInterface::OnGetResponse(9, nullptr);
    EXPECT_TRUE(r.calls.empty());
    // Type 0 needs no text. It makes the bridge ask the layer for the user's details, which is the
    // one call recorded here.
    FacebookInterface::OnGetResponse(0, nullptr);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].method, "getUserInfo");
    FacebookInterface::OnGetResponse(3, R"({"id":"fb7","name":"Ann","email":"a@x.org"})");
    FacebookInterface::OnGetResponse(4, "http://pic/7.jpg");
    // An entry without an id is skipped, so two entries leave one friend.
    FacebookInterface::OnGetResponse(5, R"([{"id":"f1","name":"Bo"},{"name":"no id"}])");
    EXPECT_EQ(CPlayer::sharedPlayer()->getUserData()->id, "fb7");
    EXPECT_EQ(CPlayer::sharedPlayer()->getUserData()->pictureUrl, "http://pic/7.jpg");
    ASSERT_EQ(CPlayer::sharedPlayer()->getSocialFriends().size(), 1u);
    EXPECT_EQ(CPlayer::sharedPlayer()->getSocialFriends()[0].name, "Bo");
    // User details, picture and friends do not set this flag by themselves; the type 6 answer
    // does, even with an empty list.
    EXPECT_FALSE(CPlayer::sharedPlayer()->getIsFBDataInit());
    FacebookInterface::OnGetResponse(6, "[]");
    EXPECT_TRUE(CPlayer::sharedPlayer()->getIsFBDataInit());
}

// Points the writable path at a temporary directory of the case's own, so a device id file saved
// by one case cannot decide the id seen by another.
class DesktopLayer : public Bridges {
protected:
    void SetUp() override {
        Bridges::SetUp();
        dir = tmp.str();
        engine::FileUtils::getInstance().setWritablePath(dir);
    }
    tmtest::TempDir tmp{"desktop"};
    std::string dir;
};

TEST_F(DesktopLayer, AnswersDeviceQueriesAndKeepsOneDeviceIdOwnerOnly) {
    std::string first;
    {
        // The layer joins model, system and version with bars, giving "box|linux|6.1", which comes
        // back through the same response path as a device's answer.
        platform::DesktopSettings settings;
        settings.appId = "app-desk";
        settings.model = "box";
        settings.os = "linux";
        settings.version = "6.1";
        platform::DesktopJavaLayer java(settings);
        java.install();
        AnroidCheckUDID::getUDID();
        AnroidCheckUDID::getAPPID();
        AnroidCheckUDID::getDeviceInfo();
        first = CPlayer::sharedPlayer()->getAccount();
        EXPECT_EQ(first.size(), 32u);
        EXPECT_EQ(CStateLogin::sharedStateLogin()->getAppId(), "app-desk");
        EXPECT_EQ(GameSetting::getInstance()->getDeviceInfo(), "box|linux|6.1");
        EXPECT_EQ(GameSetting::getInstance()->getDeviceModel(), "box");
    }
    // Gone with its owner.
    EXPECT_EQ(platform::getJavaLayerStandIn(), nullptr);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/" + platform::DesktopJavaLayer::kDeviceIdFile).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second layer that is never installed still gives the same id, so the id comes from the
    // saved file and not from the first object.
    platform::DesktopJavaLayer again;
    EXPECT_EQ(again.deviceId(), first);
    // A damaged file gives a new id rather than a broken one.
    engine::FileUtils::getInstance().writeStringToFile("short\n", platform::DesktopJavaLayer::kDeviceIdFile);
    std::string fresh = again.deviceId();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_NE(fresh, "short");
    // Asked twice because a replacement id has to settle: the second call must return what the
    // first one made.
    EXPECT_EQ(again.deviceId(), fresh);
}

TEST_F(DesktopLayer, SocialSignInOnlyWithATestIdentity) {
    {
        // With no identity in its settings, login only logs a message and the user stays signed
        // out. The block ends this layer before the next one is installed.
        platform::DesktopJavaLayer java;
        java.install();
        engine::LogCapture log;
        FacebookInterface::login(0, nullptr);
        EXPECT_FALSE(FacebookInterface::checkLogin());
        EXPECT_TRUE(log.contains("social sign-in is not available"));
        EXPECT_FALSE(CPlayer::sharedPlayer()->getIsFBDataInit());
    }
    platform::DesktopSettings settings;
    settings.socialId = "fb-test";
    // The quotes check that a name survives the trip. Social details are read as JSON, where an
    // unescaped quote would end the string early.
    settings.socialName = "Test \"Q\"";
    platform::DesktopJavaLayer java(settings);
    java.install();
    // Having an identity is not yet being signed in; that takes the login call. The answers arrive
    // before login returns, so the checks after it need no frame step.
    EXPECT_FALSE(FacebookInterface::checkLogin());
    FacebookInterface::login(0, nullptr);
    EXPECT_TRUE(FacebookInterface::checkLogin());
    EXPECT_EQ(CPlayer::sharedPlayer()->getUserData()->id, "fb-test");
    EXPECT_EQ(CPlayer::sharedPlayer()->getUserData()->name, "Test \"Q\"");
    EXPECT_TRUE(CPlayer::sharedPlayer()->getIsFBDataInit());
}

}  // namespace
