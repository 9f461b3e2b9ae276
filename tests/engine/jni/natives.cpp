// The exported native callbacks the Java probe calls. They live in a shared
// library the JVM loads (as on a device) and forward to the test program.
#include <jni.h>

extern "C" void tmJniTestCallback(JNIEnv* env, jint type, jstring text);
extern "C" void tmJniTestCallbackArray(JNIEnv* env, jobjectArray items);

extern "C" JNIEXPORT void JNICALL Java_com_quorbel_tidemarrow_testing_JniProbe_nativeCallback(JNIEnv* env, jclass,
                                                                                             jint type,
                                                                                             jstring text) {
    tmJniTestCallback(env, type, text);
}

extern "C" JNIEXPORT void JNICALL
Java_com_quorbel_tidemarrow_testing_JniProbe_nativeCallbackArray(JNIEnv* env, jclass, jobjectArray items) {
    tmJniTestCallbackArray(env, items);
}
