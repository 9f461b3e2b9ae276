/*
 * Lets native code call static Java methods and converts strings between UTF-8 and Java's UTF-16.
 * invoke checks the signature against its arguments, looks up the method through
 * getStaticMethodInfo, builds Java values and makes the call. The VM pointer is shared by all
 * threads and has to be set before anything else works, while a JNIEnv belongs to one thread and
 * is fetched anew by getEnv. Java exceptions are cleared here and turned into null, empty or
 * default results, so callers don't find them pending.
 */
#include "engine/platform/JniHelper.h"

#include "engine/base/Log.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace engine {
namespace {

std::atomic<JavaVM*> g_vm{nullptr};
pthread_key_t g_detachKey;
std::once_flag g_keyOnce;

// Runs at exit of a thread whose key value is non-null, which getEnv sets just for threads it
// attached itself. Threads that Java already knew are left attached.
void detachAtThreadExit(void* vmPtr) {
    if (auto* vm = static_cast<JavaVM*>(vmPtr)) {
        vm->DetachCurrentThread();
    }
}

// Java strings are UTF-16; NewStringUTF/GetStringUTFChars speak "modified"
// UTF-8, which mangles characters outside the BMP, so convert ourselves.
std::u16string utf8ToUtf16(const std::string& in) {
    std::u16string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            len = 4;
        } else {
            len = 0;  // stray continuation or invalid lead byte
        }
        if (len > 1) {
            bool ok = i + len <= n;
            // Keeps the payload bits of the lead byte: for len 3 the mask is 0xFF >> 4 = 0x0F. The
            // bytes E2 82 AC give 2, then 0x82, then 0x20AC.
            char32_t v = c & (0xFF >> (len + 1));
            for (size_t k = 1; ok && k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) {
                    ok = false;
                } else {
                    v = (v << 6) | (s[i + k] & 0x3F);
                }
            }
            // The smallest value each length may encode. It rejects overlong forms such as E0 80
            // 80, which would decode to 0; the next test also drops surrogates and values above
            // 0x10FFFF.
            const char32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
            } else {
                // Just the lead byte is consumed, so valid text after a broken sequence survives.
                // A truncated E2 82 at the end becomes two U+FFFD.
                len = 1;  // resynchronise on the next byte
            }
        } else if (len == 0) {
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 becomes 0xF600, whose upper bits give D83D and
            // lower ten bits DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16ToUtf8(const jchar* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // The bound check comes before s[i + 1] is read, so a high surrogate in last place falls
        // through to the replacement character.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Reverses the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // unpaired surrogate
        }
        appendUtf8(out, cp);
    }
    return out;
}

const char* typeCode(const JniHelper::Arg& a) {
    switch (a.kind) {
    case JniHelper::Arg::Kind::Int: return "I";
    case JniHelper::Arg::Kind::Bool: return "Z";
    case JniHelper::Arg::Kind::String: return "Ljava/lang/String;";
    case JniHelper::Arg::Kind::StringArray: return "[Ljava/lang/String;";
    }
    return "?";
}

} // namespace

void JniHelper::setJavaVM(JavaVM* vm) {
    // The key is created before the VM pointer is published, because getEnv uses the key as soon
    // as it sees a VM. Repeated calls replace the pointer but keep the key.
    std::call_once(g_keyOnce, [] { pthread_key_create(&g_detachKey, detachAtThreadExit); });
    g_vm = vm;
}

JavaVM* JniHelper::getJavaVM() { return g_vm; }

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = g_vm;
    if (!vm) {
        return nullptr;
    }
    JNIEnv* env = nullptr;
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (state == JNI_OK) {
        return env;
    }
    if (state != JNI_EDETACHED) {
        log("JniHelper: GetEnv failed (%d)", static_cast<int>(state));
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        log("JniHelper: could not attach the thread to the Java VM");
        return nullptr;
    }
    // The non-null value is what makes the exit handler run for this thread.
    pthread_setspecific(g_detachKey, vm);
    return env;
}

bool JniHelper::clearException(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) {
        return false;
    }
    jthrowable error = env->ExceptionOccurred();
    // Cleared before the lookups below, since most JNI functions must not be called while an
    // exception is pending.
    env->ExceptionClear();
    std::string text = "(unknown)";
    if (jclass throwable = env->FindClass("java/lang/Throwable")) {
        if (jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;")) {
            auto s = static_cast<jstring>(env->CallObjectMethod(error, toString));
            if (!env->ExceptionCheck() && s) {
                text = jstringToString(env, s).value_or(text);
            }
            // toString() is Java code and may itself throw.
            env->ExceptionClear();
            env->DeleteLocalRef(s);
        }
        env->DeleteLocalRef(throwable);
    }
    env->ExceptionClear();
    env->DeleteLocalRef(error);
    log("JniHelper: Java exception cleared: %s", text.c_str());
    return true;
}

// On success the caller owns info.classID, a local reference, and must delete it. On failure info
// stays reset and no exception is left pending.
bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature) {
    info = JniMethodInfo{};
    if (!className || !methodName || !signature) {
        return false;
    }
    JNIEnv* env = getEnv();
    if (!env) {
        log("JniHelper: no Java VM for %s.%s", className, methodName);
        return false;
    }
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();  // NoClassDefFoundError: the log line below says it
        log("JniHelper: class %s not found", className);
        return false;
    }
    jmethodID method = env->GetStaticMethodID(cls, methodName, signature);
    if (!method) {
        env->ExceptionClear();  // NoSuchMethodError
        env->DeleteLocalRef(cls);
        log("JniHelper: static method %s.%s%s not found", className, methodName, signature);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = method;
    return true;
}

// A null jstring gives nullopt and an empty one gives "", a difference that jstring2string drops.
std::optional<std::string> JniHelper::jstringToString(JNIEnv* env, jstring text) {
    if (!env || !text) {
        return std::nullopt;
    }
    const jsize length = env->GetStringLength(text);
    std::u16string buffer(static_cast<size_t>(length), u'\0');
    if (length > 0) {
        env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(&buffer[0]));
    }
    if (clearException(env)) {
        return std::nullopt;
    }
    return utf16ToUtf8(reinterpret_cast<const jchar*>(buffer.data()), buffer.size());
}

std::string JniHelper::jstring2string(jstring text) {
    return jstringToString(getEnv(), text).value_or(std::string());
}

jstring JniHelper::newString(JNIEnv* env, const char* utf8) {
    if (!env || !utf8) {
        return nullptr;
    }
    return newString(env, std::string(utf8));
}

jstring JniHelper::newString(JNIEnv* env, const std::string& utf8) {
    if (!env) {
        return nullptr;
    }
    const std::u16string wide = utf8ToUtf16(utf8);
    // The length is passed explicitly, so embedded zero characters are kept.
    jstring s = env->NewString(reinterpret_cast<const jchar*>(wide.data()), static_cast<jsize>(wide.size()));
    if (clearException(env)) {
        return nullptr;
    }
    return s;
}

jobjectArray JniHelper::newStringArray(JNIEnv* env, const std::vector<std::string>& items) {
    if (!env) {
        return nullptr;
    }
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        clearException(env);
        return nullptr;
    }
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(items.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!array) {
        clearException(env);
        return nullptr;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        jstring s = newString(env, items[i]);
        env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
        // Released in each pass, so a long list doesn't fill the local reference table; the array
        // keeps the string alive.
        env->DeleteLocalRef(s);
        if (clearException(env)) {
            env->DeleteLocalRef(array);
            return nullptr;
        }
    }
    return array;
}

bool JniHelper::invoke(const char* className, const char* methodName, const char* signature,
                       const std::vector<Arg>& args, bool defaultValue) {
    if (!className || !methodName || !signature) {
        return defaultValue;
    }
    std::string params = "(";
    for (const Arg& a : args) {
        params += typeCode(a);
    }
    params += ")";
    const std::string sig = signature;
    // The return type is what remains after the parameter prefix. An Int and a String build
    // "(ILjava/lang/String;)", so that text followed by Z leaves "Z", while "(I)V" leaves nothing
    // and is refused. The check matters because JNI reads each jvalue by the signature, without
    // checking it.
    const std::string ret = sig.compare(0, params.size(), params) == 0 ? sig.substr(params.size()) : "";
    if (ret != "V" && ret != "Z") {
        log("JniHelper: %s.%s: signature %s does not match the arguments %s", className, methodName, signature,
            params.c_str());
        return defaultValue;
    }

    JniMethodInfo info;
    if (!getStaticMethodInfo(info, className, methodName, signature)) {
        return defaultValue;
    }
    JNIEnv* env = info.env;
    // Calls may come from a native thread that never returns to Java, where
    // local references would otherwise pile up.
    if (env->PushLocalFrame(static_cast<jint>(args.size() + 8)) != 0) {
        clearException(env);
        env->DeleteLocalRef(info.classID);
        return defaultValue;
    }
    std::vector<jvalue> values(args.size());
    bool ok = true;
    for (size_t i = 0; i < args.size() && ok; ++i) {
        const Arg& a = args[i];
        switch (a.kind) {
        case Arg::Kind::Int: values[i].i = a.i; break;
        case Arg::Kind::Bool: values[i].z = a.b ? JNI_TRUE : JNI_FALSE; break;
        case Arg::Kind::String:
            values[i].l = a.isNull ? nullptr : newString(env, a.s);
            // An argument marked isNull is passed as Java null; a null from newString means the
            // conversion failed and stops the call.
            ok = a.isNull || values[i].l != nullptr;
            break;
        case Arg::Kind::StringArray:
            values[i].l = newStringArray(env, a.list);
            ok = values[i].l != nullptr;
            break;
        }
    }
    bool result = defaultValue;
    if (ok) {
        if (ret == "Z") {
            const jboolean r = env->CallStaticBooleanMethodA(info.classID, info.methodID, values.data());
            // After an exception r has no meaning, so the default stands.
            if (!clearException(env)) {
                result = r == JNI_TRUE;
            }
        } else {
            // A void call returns defaultValue whether it worked or threw.
            env->CallStaticVoidMethodA(info.classID, info.methodID, values.data());
            clearException(env);
        }
    } else {
        log("JniHelper: %s.%s: could not build the arguments", className, methodName);
    }
    env->PopLocalFrame(nullptr);
    // Obtained before the local frame was pushed, so popping the frame doesn't free it.
    env->DeleteLocalRef(info.classID);
    return result;
}

} // namespace engine
