#include "Classes/app/AppDelegate.h"

#include "Classes/app/CGameManager.h"
#include "Classes/app/CState.h"
#include "Classes/app/GameSetting.h"
#include "Classes/common/CGameCamera.h"
#include "engine/base/EventBus.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

#include <jni.h>

AppDelegate* AppDelegate::sharedAppDelegate() {
    static AppDelegate* instance = new AppDelegate();
    return instance;
}

bool AppDelegate::applicationDidFinishLaunching() {
    if (m_launched) return true;
    m_launched = true;
    engine::Director* director = engine::Director::getInstance();
    if (m_view) director->setOpenGLView(m_view.get());
    m_view = nullptr;

    CGameCamera* camera = CGameCamera::sharedGameCamera();
    director->setDesignResolutionSize(camera->getDesignWidth(), camera->getDesignHeight(),
                                      engine::ResolutionPolicy::NO_BORDER);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 30.0);

    GameSetting::getInstance()->getUserIPAndNationInfo();
    CState::startState();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    CGameManager::sharedPtr()->enterBackground();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    CGameManager::sharedPtr()->enterForeground();
}

bool nativeRendererInit(int width, int height) {
    engine::Director* director = engine::Director::getInstance();
    if (!director->getOpenGLView()) {
        AppDelegate* app = AppDelegate::sharedAppDelegate();
        app->setPendingView(engine::GLView::createWithFrameSize(
            engine::Size(static_cast<float>(width), static_cast<float>(height))));
        return app->applicationDidFinishLaunching();
    }
    // GL context re-created: the headless renderer has no caches, shaders or
    // textures to restore, so only the announcement remains.
    engine::EventBus::getInstance().post("event_come_to_foreground");
    return false;
}

extern "C" JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_GameRenderer_nativeInit(JNIEnv*,
                                                                                     jclass,
                                                                                     jint width,
                                                                                     jint height) {
    nativeRendererInit(static_cast<int>(width), static_cast<int>(height));
}
