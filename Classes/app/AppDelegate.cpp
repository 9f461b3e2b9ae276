#include "Classes/app/AppDelegate.h"

#include "Classes/app/CGameManager.h"
#include "Classes/app/CState.h"
#include "Classes/app/GameSetting.h"
#include "Classes/audio/CAudioManager.h"
#include "Classes/common/CGameCamera.h"
#include "Classes/resource/CGameResourceManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

#include <jni.h>

#include <memory>

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    // The shell attached the view it made for the surface; the design size
    // is read from it before any design resolution exists.
    if (!director->getOpenGLView()) {
        engine::log("AppDelegate: no view to launch on");
        return false;
    }
    CGameCamera* camera = CGameCamera::sharedGameCamera();
    director->setDesignResolutionSize(camera->getDesignWidth(), camera->getDesignHeight(),
                                      engine::ResolutionPolicy::NO_BORDER);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 30.0);

    // Paylines, icon pictures, sounds and their switches, the language
    // dictionary and the downloads folder as a search path.
    CGameResourceManager::sharedGameResourceManager()->init();
    GameSetting::getInstance()->getUserIPAndNationInfo();
    CState::startState();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    CAudioManager::sharedPtr()->enterBackground();
    CGameManager::sharedPtr()->enterBackground();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    CAudioManager::sharedPtr()->enterForeground();
    CGameManager::sharedPtr()->enterForeground();
}

void registerGameApplication() {
    // Setting it again is harmless (the factory runs only at launch) and
    // keeps it in place after the engine's application was reset.
    engine::setApplicationFactory([] { return std::make_unique<AppDelegate>(); });
}

bool nativeRendererInit(int width, int height) {
    registerGameApplication();
    return engine::rendererInit(width, height);
}

extern "C" JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_GameRenderer_nativeInit(JNIEnv*,
                                                                                     jclass,
                                                                                     jint width,
                                                                                     jint height) {
    nativeRendererInit(static_cast<int>(width), static_cast<int>(height));
}
