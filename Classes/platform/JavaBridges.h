#pragma once
// Calls into the application's Java layer (static methods of small wrapper
// classes in "com/quorbel/tidemarrow/") and the handlers of its answers.
// Every call is fire-and-forget and does nothing when the class or method is
// missing; answers come back through the exported native callbacks
// (NativeCallbacks.cpp), which end in the OnGetResponse handlers below.
//
// Without a Java VM a host may install a stand-in (DesktopJavaLayer) that
// plays the Java side and answers through the same handlers.
#include <string>
#include <vector>

namespace platform {

constexpr const char* kJavaPackage = "com/quorbel/tidemarrow/";

// What the Java side would be asked: class (relative to the package), method,
// JNI signature and the arguments as text (ints in decimal; a null string as
// none). Returns the boolean answer of boolean methods.
class JavaLayerStandIn {
public:
    virtual ~JavaLayerStandIn() = default;
    virtual bool call(const std::string& javaClass, const std::string& method,
                      const std::string& signature, const std::vector<std::string>& args,
                      bool defaultValue) = 0;
};

// Not owned; null removes it.
void setJavaLayerStandIn(JavaLayerStandIn* standIn);
JavaLayerStandIn* getJavaLayerStandIn();

}  // namespace platform

class AnroidCheckUDID {
public:
    static void getUDID();
    static void getAPPID();
    static void getDeviceInfo();
    static void openURL(const char* url);
    // 0 the device's account id, 1 the application id, 2 the device
    // information; no text or another type: nothing.
    static void OnGetResponse(int type, const char* text);
};

class googlePlaySDK {
public:
    static void launchGPMarketForRate();
};

class FacebookInterface {
public:
    // False when no social user is signed in or the method is missing.
    static bool checkLogin();
    static void login(int mode, const char* text);
    static void logout();
    static void getUserInfo();
    static void shareData(const char* url, const char* title, const char* imageUrl,
                          const char* description);
    static void inviteFriends(const std::vector<std::string>& ids);
    // 0 signed in (asks for the user data); 3 user data, 4 picture address,
    // 5 friend ids, 6 invitable friends; other types: nothing.
    static void OnGetResponse(int type, const char* text);
};

class appsFlySDK {
public:
    static void loginAppsFly(const char* a, const char* b, const char* c, const char* d);
    static void levelUp(int level);
};

class InterstitialSDK {
public:
    // The Java answer; true when the method is missing.
    static bool showAppLovinAD(const char* id);
    static void sendSendingIOMsg();
    // Type 1 hands the text (" " when none) to the sign-up handler.
    static void onGetResponse(int type, const char* text);
};

class LootsieSDK {
public:
    static void initData();
    static void achievementReached(const char* id);
    static void redeemReward(const char* a, const char* b);
};
