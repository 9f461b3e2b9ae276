#pragma once
// The one Java VM a test process may have (the invocation API allows no
// second one): made at the first call with the given options, small and
// single-collector, with process signals left to the tests (-Xrs); later
// calls return the same VM. Null (and a failed expectation) when it cannot
// start. Test programs using it also link tests/engine/jni/jvm_sanitizer_defaults.cpp.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace tmtest {

inline JavaVM* testJvm(const std::vector<std::string>& extraOptions = {}) {
    static JavaVM* vm = nullptr;
    if (vm) return vm;
    std::vector<std::string> texts = {"-Xrs", "-Xmx64m", "-XX:+UseSerialGC"};
    texts.insert(texts.end(), extraOptions.begin(), extraOptions.end());
    std::vector<JavaVMOption> options(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) options[i].optionString = const_cast<char*>(texts[i].c_str());
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    const jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    EXPECT_EQ(rc, JNI_OK) << "the Java VM did not start";
    if (rc != JNI_OK) vm = nullptr;
    return vm;
}

} // namespace tmtest
