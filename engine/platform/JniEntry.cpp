/*
 * Hands the VM to JniHelper and requests JNI version 1.4.
 */
#include "engine/platform/JniEntry.h"

#include "engine/platform/JniHelper.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    engine::JniHelper::setJavaVM(vm);
    return JNI_VERSION_1_4;
}
