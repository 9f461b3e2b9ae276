#include "Classes/platform/JavaBridges.h"

#include "Classes/app/CStateLogin.h"
#include "Classes/app/GameSetting.h"
#include "Classes/data/CPlayer.h"
#include "Classes/platform/PlatformHooks.h"
#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"

namespace platform {
namespace {

JavaLayerStandIn* s_standIn = nullptr;

std::string argText(int v) { return std::to_string(v); }
// Without this overload a bool would be promoted to int and become 1 or 0 instead of true or
// false.
[[maybe_unused]] std::string argText(bool v) { return v ? "true" : "false"; }
std::string argText(const char* v) { return v ? std::string(v) : std::string(); }
[[maybe_unused]] std::string argText(const std::string& v) { return v; }

// Expands the arguments in order, one string each, choosing argText by type: 2 and a null pointer
// give "2" and "". No arguments give an empty list.
template <class... Args>
std::vector<std::string> texts(const Args&... args) {
    return {argText(args)...};
}

template <class... Args>
void callVoid(const char* cls, const char* method, const char* sig, const Args&... args) {
    if (s_standIn) {
        s_standIn->call(cls, method, sig, texts(args...), false);
        return;
    }
    std::string full = std::string(kJavaPackage) + cls;
    engine::JniHelper::callStaticVoidMethod(full.c_str(), method, sig, args...);
}

// Same routing as callVoid, with def passed along to either side as the answer to fall back on.
template <class... Args>
bool callBool(const char* cls, const char* method, const char* sig, bool def, const Args&... args) {
    if (s_standIn) return s_standIn->call(cls, method, sig, texts(args...), def);
    std::string full = std::string(kJavaPackage) + cls;
    return engine::JniHelper::callStaticBooleanMethod(full.c_str(), method, sig, def, args...);
}

}  // namespace

void setJavaLayerStandIn(JavaLayerStandIn* standIn) { s_standIn = standIn; }
JavaLayerStandIn* getJavaLayerStandIn() { return s_standIn; }

// One object, built on first use and shared by the owners that set the receivers and the callbacks
// that invoke them.
Receivers& receivers() {
    static Receivers r;
    return r;
}

}  // namespace platform

using platform::callBool;
using platform::callVoid;

void AnroidCheckUDID::getUDID() { callVoid("DeviceUuidFactory", "getUUID", "()V"); }
void AnroidCheckUDID::getAPPID() { callVoid("DeviceUuidFactory", "getAPPID", "()V"); }
void AnroidCheckUDID::getDeviceInfo() { callVoid("DeviceUuidFactory", "getDeviceModel", "()V"); }

void AnroidCheckUDID::openURL(const char* url) {
    // Declared boolean on the Java side; its answer means nothing here.
    callBool("DeviceUuidFactory", "openURL", "(Ljava/lang/String;)V", false, url);
}

void AnroidCheckUDID::OnGetResponse(int type, const char* text) {
    if (!text) return;
    switch (type) {
    case 0:
        // Not logged, unlike the application id below, because this id is a guest's login key.
        CStateLogin::sharedStateLogin()->setAccountName(text);
        break;
    case 1:
        engine::log("OnGetResponse appid %s", text);
        CStateLogin::sharedStateLogin()->setAppId(text);
        break;
    case 2:
        GameSetting::getInstance()->setDeviceInfo(text);
        break;
    default:
        break;
    }
}

void googlePlaySDK::launchGPMarketForRate() {
    callVoid("googlePlaySDK", "launchMarketForRate", "()V");
}

bool FacebookInterface::checkLogin() {
    return callBool("FaceBookPlugin", "checkLogin", "()Z", false);
}

void FacebookInterface::login(int mode, const char* text) {
    callVoid("FaceBookPlugin", "login", "(ILjava/lang/String;)V", mode, text);
}

// The Java method is declared with an int parameter, so a 0 is passed to match (I)V.
void FacebookInterface::logout() { callVoid("FaceBookPlugin", "logout", "(I)V", 0); }

void FacebookInterface::getUserInfo() { callVoid("FaceBookPlugin", "getUserInfo", "()V"); }

void FacebookInterface::shareData(const char* url, const char* title, const char* imageUrl,
                                  const char* description) {
    callVoid("FaceBookPlugin", "shareData",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", url,
             title, imageUrl, description);
}

void FacebookInterface::inviteFriends(const std::vector<std::string>& ids) {
    engine::log("FacebookInterface::inviteFriends %d", static_cast<int>(ids.size()));
    if (platform::getJavaLayerStandIn()) {
        platform::getJavaLayerStandIn()->call("FaceBookPlugin", "inviteFriends",
                                              "([Ljava/lang/String;)V", ids, false);
        return;
    }
    engine::JniHelper::callStaticVoidMethod("com/quorbel/tidemarrow/FaceBookPlugin",
                                            "inviteFriends", "([Ljava/lang/String;)V", ids);
}

void FacebookInterface::OnGetResponse(int type, const char* text) {
    CPlayer* player = CPlayer::sharedPlayer();
    std::string t = text ? text : "";
    switch (type) {
    case 0:
        getUserInfo();
        break;
    case 3:
        player->initUserData(t);
        break;
    case 4:
        player->initUserImgUrl(t);
        break;
    case 5:
        player->initFriendsIds(t);
        break;
    case 6:
        player->initInvitableFriendsData(t);
        break;
    default:
        break;
    }
}

void appsFlySDK::loginAppsFly(const char* a, const char* b, const char* c, const char* d) {
    callVoid("appsFlyerSDK", "login",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", a, b, c,
             d);
}

void appsFlySDK::levelUp(int level) { callVoid("appsFlyerSDK", "level", "(I)V", level); }

bool InterstitialSDK::showAppLovinAD(const char* id) {
    return callBool("AppLovinSDK", "onShowVedio", "(Ljava/lang/String;)Z", true, id);
}

void InterstitialSDK::sendSendingIOMsg() { callVoid("AppLovinSDK", "sendSendingIOMsg", "()V"); }

void InterstitialSDK::onGetResponse(int type, const char* text) {
    if (type != 1) return;
    // Only a null text turns into a single space; an empty one stays empty.
    std::string data = text ? text : " ";
    auto& r = platform::receivers();
    // Calling an empty std::function throws, so the receiver is tested first.
    if (r.adSignUp) {
        r.adSignUp(data);
    } else {
        engine::log("InterstitialSDK: sign-up answer with no panel to take it");
    }
}

void LootsieSDK::initData() { callVoid("LootsieRewardSDK", "lootsieInitData", "()V"); }

void LootsieSDK::achievementReached(const char* id) {
    callVoid("LootsieRewardSDK", "achievementReached", "(Ljava/lang/String;)V", id);
}

void LootsieSDK::redeemReward(const char* a, const char* b) {
    callVoid("LootsieRewardSDK", "redeemReward", "(Ljava/lang/String;Ljava/lang/String;)V", a, b);
}
