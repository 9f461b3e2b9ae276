// The native functions the Java layer calls with its answers. The texts are
// copied out of Java at once; the game handlers run on the main thread (a
// call that arrives on another thread is handed over to it).
#include "Classes/platform/JavaBridges.h"
#include "Classes/platform/PlatformHooks.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"
#include "engine/platform/JniHelper.h"

#include <jni.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// On the main thread the task runs before this returns; from another thread it is queued and may
// run after the native function has ended. Tasks must therefore own what they use, which is why
// the lambdas below capture by value.
void onMainThread(std::function<void()> task) {
    auto& queue = engine::MainThreadQueue::getInstance();
    if (queue.isMainThread()) {
        task();
    } else {
        queue.post(std::move(task));
    }
}

// Keeps "no text" apart from an empty string, so each callback can decide how to pass on the
// missing case.
std::optional<std::string> textOf(JNIEnv* env, jstring text) {
    if (!env) return std::nullopt;
    return engine::JniHelper::jstringToString(env, text);
}

}  // namespace

extern "C" {

// The VM finds these exported functions by a name built from package, class and method, so
// renaming either side breaks the link.
JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_DeviceUuidFactory_nativeCallback(JNIEnv* env,
                                                                                    jclass,
                                                                                    jint type,
                                                                                    jstring text) {
    // Converted here and not in the task: env belongs to the calling thread, and the jstring is a
    // local reference that ends when this function returns.
    auto t = textOf(env, text);
    // The device account id is a guest's login key: the line names the kind only.
    engine::log("DeviceUuidFactory_nativeCallback %s", t ? "(text)" : "(none)");
    int kind = static_cast<int>(type);
    // The pointer refers to the string inside the lambda's own copy of t, so it stays valid while
    // the handler runs.
    onMainThread([kind, t] { AnroidCheckUDID::OnGetResponse(kind, t ? t->c_str() : nullptr); });
}

JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_FaceBookPlugin_nativeCallback(JNIEnv* env,
                                                                                 jclass, jint type,
                                                                                 jstring text) {
    auto t = textOf(env, text);
    int kind = static_cast<int>(type);
    onMainThread([kind, t] { FacebookInterface::OnGetResponse(kind, t ? t->c_str() : nullptr); });
}

JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_AppLovinSDK_nativeCallback(JNIEnv* env, jclass,
                                                                              jint type,
                                                                              jstring text) {
    auto t = textOf(env, text);
    int kind = static_cast<int>(type);
    // A missing text goes on as null, which the handler replaces with a single space.
    onMainThread([kind, t] { InterstitialSDK::onGetResponse(kind, t ? t->c_str() : nullptr); });
}

JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackArray(
    JNIEnv* env, jclass, jobjectArray items) {
    engine::log("_LootsieRewardSDK_nativeCallback_Array");
    std::vector<std::string> texts;
    // With no environment or a null array the list stays empty, and the completion receiver is
    // still called.
    if (env && items) {
        jsize n = env->GetArrayLength(items);
        for (jsize i = 0; i < n; ++i) {
            auto element = static_cast<jstring>(env->GetObjectArrayElement(items, i));
            auto t = engine::JniHelper::jstringToString(env, element);
            // A null element is kept as an empty string, so positions and count match the Java
            // array.
            texts.push_back(t ? *t : std::string());
            // Local references would otherwise pile up until the function returns, and a long
            // array could exhaust the VM's table for them.
            if (element) env->DeleteLocalRef(element);
        }
    }
    // The whole array travels as one task, so the items arrive in order and the completion follows
    // the last one: three elements give three rewardItem calls, then one rewardItemsComplete.
    onMainThread([texts] {
        auto& r = platform::receivers();
        for (size_t i = 0; i < texts.size(); ++i) {
            engine::log("reward [%d] : %s", static_cast<int>(i), texts[i].c_str());
            if (r.rewardItem) r.rewardItem(texts[i]);
        }
        if (r.rewardItemsComplete) r.rewardItemsComplete();
    });
}

JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_LootsieRewardSDK_nativeCallbackString(
    JNIEnv* env, jclass, jint type, jstring text) {
    engine::log("_LootsieRewardSDK_nativeCallback_String");
    auto t = textOf(env, text);
    int kind = static_cast<int>(type);
    onMainThread([kind, t] {
        auto& r = platform::receivers();
        // The receiver gets the type as it came and an empty string for a missing text; without a
        // receiver the answer ends here.
        if (r.rewardString) r.rewardString(kind, t ? *t : std::string());
    });
}

}  // extern "C"
