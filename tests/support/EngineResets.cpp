// The engine's singletons, put back to their program-start state after each
// test (see SingletonReset.h). One line per singleton.
#include "engine/base/CredentialStore.h"
#include "engine/base/EventBus.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/base/Ref.h"
#include "engine/base/UserDefault.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/media/Armature.h"
#include "engine/media/AudioEngine.h"
#include "engine/media/BitmapFont.h"
#include "engine/media/Content.h"
#include "engine/media/Shader.h"
#include "engine/media/SkeletonData.h"
#include "engine/media/Texture.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Application.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/SingletonReset.h"

namespace {
using namespace engine;

TM_SINGLETON_RESET(Threads, network::HttpClient::destroyInstance);
// Runs what the joined workers left for the main thread while its targets live.
TM_SINGLETON_RESET(Threads, [] { MainThreadQueue::getInstance().drain(); });

// Director, timers, actions, touch targets, queued deliveries, autoreleased
// objects, and the hooks tests add with HeadlessDriver::addResetHook.
TM_SINGLETON_RESET(Scenes, test::HeadlessDriver::resetEngine);
TM_SINGLETON_RESET(Scenes, resetApplication);

TM_SINGLETON_RESET(Engine, [] { EventBus::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { TouchDispatcher::getInstance().removeAllDelegates(); });
TM_SINGLETON_RESET(Engine, [] { TouchDispatcher::getInstance().processQueued(); });
TM_SINGLETON_RESET(Engine, [] { AudioEngine::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { MissingContent::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { SkeletonDurations::getInstance().clear(); });
TM_SINGLETON_RESET(Engine, [] { ArmatureDataManager::getInstance().clear(); });
TM_SINGLETON_RESET(Engine, [] { BitmapFontCache::getInstance().clear(); });
TM_SINGLETON_RESET(Engine, [] { TextureCache::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { ShaderCache::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { UserDefault::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { CredentialStore::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { FileUtils::getInstance().reset(); });
TM_SINGLETON_RESET(Engine, [] { setLogEcho(true); });
// Last: whatever the resets above handed back.
TM_SINGLETON_RESET(Engine, [] { MainThreadQueue::getInstance().drain(); });
TM_SINGLETON_RESET(Engine, [] { AutoreleasePool::getInstance().drain(); });

} // namespace
