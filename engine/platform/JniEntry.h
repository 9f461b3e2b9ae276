#pragma once
// The library-load entry the Java VM calls when it loads the native library.
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);
