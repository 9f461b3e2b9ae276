// The exported native callbacks with real Java strings and arrays, and the
// bridges against a Java layer whose wrapper classes are missing.
#include "Classes/app/CStateLogin.h"
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/platform/JavaBridges.h"
#include "Classes/platform/PlatformHooks.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/platform/JniHelper.h"
#include "tests/support/TestJvm.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
// Feeds the exported callbacks with real JNI strings and arrays, then runs the bridges on a JVM
// that lacks their wrapper classes. The suite obtains one VM and hands it to JniHelper; each case
// then marks its own thread as the main thread and fetches that thread's env. A callback on the
// main thread takes effect at once, while one from another thread waits in the main thread queue
// until it is drained. Results are read from the player, login and settings objects or from the
// receivers.
JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(JNIEnv*, jclass, jint, jstring);
JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_FaceBookPlugin_nativeCallback(JNIEnv*, jclass, jint, jstring);
JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackArray(JNIEnv*, jclass, jobjectArray);
JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackString(JNIEnv*, jclass, jint, jstring);
}

namespace {

// Set once for the suite and shared by its cases. It stays null when no JVM can be had, and SetUp
// then fails the case before its body runs.
JavaVM* g_vm = nullptr;

class CallbacksJvm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_vm = tmtest::testJvm();
        if (g_vm) engine::JniHelper::setJavaVM(g_vm);
    }
    void SetUp() override {
        ASSERT_NE(g_vm, nullptr);
        engine::setLogEcho(false);
        // The queue decides by thread whether work runs now or waits. Without this mark, the cases
        // that read a result straight after a callback could not rely on it.
        engine::MainThreadQueue::getInstance().markMainThread();
        env = engine::JniHelper::getEnv();
        ASSERT_NE(env, nullptr);
    }
    // Returns a local reference tied to this thread's env, so another thread has to make strings
    // through its own.
    jstring text(const char* s) { return env->NewStringUTF(s); }

    JNIEnv* env = nullptr;
};

TEST_F(CallbacksJvm, DeviceCallbackCopiesTheJavaTextAndLogsNoId) {
    engine::LogCapture log;
    // The two escaped bytes are one accented letter in UTF-8, and they must come back unchanged
    // from the Java string.
    Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(env, nullptr, 0, text("dev-\xc3\xa9-77"));
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "dev-\xc3\xa9-77");
    Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(env, nullptr, 0, nullptr);
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "dev-\xc3\xa9-77");
    Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(env, nullptr, 1, text("app-3"));
    Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(env, nullptr, 2, text("Tab|Android 13|33"));
    EXPECT_EQ(CStateLogin::sharedStateLogin()->getAppId(), "app-3");
    EXPECT_EQ(GameSetting::getInstance()->getDeviceModel(), "Tab");
    EXPECT_TRUE(log.contains("OnGetResponse appid app-3"));
    // The account has to be absent from the log altogether, so each line is searched for its
    // prefix; the app id, in contrast, is expected there.
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("dev-"), std::string::npos) << l;
}

TEST_F(CallbacksJvm, CallbackFromAnotherThreadWaitsForTheMainThread) {
    CPlayer::sharedPlayer()->setAccount("before");
    std::thread worker([] {
        // An env belongs to one thread, so the worker fetches its own. Its Java string is a local
        // reference of that thread too, which means the queued work must carry a C++ copy of the
        // text.
        JNIEnv* wenv = engine::JniHelper::getEnv();
        ASSERT_NE(wenv, nullptr);
        Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(wenv, nullptr, 0,
                                                                     wenv->NewStringUTF("from-worker"));
    });
    // Joining first makes the next check meaningful: the callback has returned, yet the account is
    // unchanged until the drain runs the queued work.
    worker.join();
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "before");
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "from-worker");
}

TEST_F(CallbacksJvm, RewardCallbacksHandEveryItemOver) {
    std::vector<std::string> items;
    int completed = 0;
    std::vector<std::pair<int, std::string>> strings;
    // The lambdas refer to locals of this case, hence the reset of the receivers at its end.
    auto& r = platform::receivers();
    r.rewardItem = [&](const std::string& s) { items.push_back(s); };
    r.rewardItemsComplete = [&] { ++completed; };
    r.rewardString = [&](int t, const std::string& s) { strings.emplace_back(t, s); };
    engine::LogCapture log;
    jobjectArray array = engine::JniHelper::newStringArray(env, {"250|10|", "", "x"});
    ASSERT_NE(array, nullptr);
    Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackArray(env, nullptr, array);
    // Empty entries are handed over like the others, so positions in the array are kept.
    EXPECT_EQ(items, (std::vector<std::string>{"250|10|", "", "x"}));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(log.contains("reward [0] : 250|10|"));
    // A null array still reports completion, so code waiting for the end of the list is not left
    // hanging.
    Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackArray(env, nullptr, nullptr);
    EXPECT_EQ(completed, 2);
    Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackString(env, nullptr, 4, text("ok"));
    // Missing text is delivered as an empty string, not dropped.
    Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackString(env, nullptr, 5, nullptr);
    EXPECT_EQ(strings, (std::vector<std::pair<int, std::string>>{{4, "ok"}, {5, ""}}));
    platform::receivers() = platform::Receivers();
}

TEST_F(CallbacksJvm, SocialCallbackFillsTheUserData) {
    Java_com_quorbel_tidemarrow_FaceBookPlugin_nativeCallback(env, nullptr, 3,
                                                               text(R"({"id":"fb-9","name":"Eve","email":"e@x.org"})"));
    // Type 2 carries text but must leave the details filled in by type 3 untouched.
    Java_com_quorbel_tidemarrow_FaceBookPlugin_nativeCallback(env, nullptr, 2, text("ignored"));
    EXPECT_EQ(CPlayer::sharedPlayer()->getUserData()->id, "fb-9");
    EXPECT_EQ(CPlayer::sharedPlayer()->getUserData()->email, "e@x.org");
}

TEST_F(CallbacksJvm, MissingWrapperClassesMakeEveryBridgeANoOp) {
    CPlayer::sharedPlayer()->setAccount("unchanged");
    AnroidCheckUDID::getUDID();
    AnroidCheckUDID::getAPPID();
    AnroidCheckUDID::getDeviceInfo();
    AnroidCheckUDID::openURL("https://example.org");
    googlePlaySDK::launchGPMarketForRate();
    FacebookInterface::login(0, nullptr);
    FacebookInterface::logout();
    FacebookInterface::getUserInfo();
    FacebookInterface::shareData("a", "b", "c", "d");
    FacebookInterface::inviteFriends({"x", "y"});
    appsFlySDK::loginAppsFly("1", "2", nullptr, nullptr);
    appsFlySDK::levelUp(3);
    InterstitialSDK::sendSendingIOMsg();
    LootsieSDK::initData();
    LootsieSDK::achievementReached("a");
    LootsieSDK::redeemReward("a", "b");
    EXPECT_FALSE(FacebookInterface::checkLogin());
    EXPECT_TRUE(InterstitialSDK::showAppLovinAD("1"));
    EXPECT_EQ(CPlayer::sharedPlayer()->getAccount(), "unchanged");
    // A failed class lookup in JNI leaves an exception pending, and most JNI calls are not allowed
    // until it is cleared. Each bridge must therefore clear its own before returning; the two
    // boolean ones also fall back to their defaults, false and true.
    EXPECT_FALSE(env->ExceptionCheck());
}

}  // namespace
