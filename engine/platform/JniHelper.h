#pragma once
// Calls from native code into static Java methods, and text conversion
// between Java strings and UTF-8. A missing class or method, or a Java
// exception thrown by the callee, is logged and cleared: the call then has
// no effect and boolean calls answer their default.
#include <jni.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // local reference; the caller deletes it
    jmethodID methodID = nullptr;
};

class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The calling thread's environment, attaching the thread to the VM when
    // needed (it is detached again when the thread ends). Null without a VM.
    static JNIEnv* getEnv();

    // className uses slashes: "com/quorbel/tidemarrow/FaceBookPlugin".
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // Java string to UTF-8; a null reference gives none.
    static std::optional<std::string> jstringToString(JNIEnv* env, jstring text);
    // Same, with none mapped to "".
    static std::string jstring2string(jstring text);
    // UTF-8 to a new local Java string; null text gives a null reference.
    // Malformed UTF-8 sequences become U+FFFD.
    static jstring newString(JNIEnv* env, const char* utf8);
    static jstring newString(JNIEnv* env, const std::string& utf8);
    // New local String[]; null on failure.
    static jobjectArray newStringArray(JNIEnv* env, const std::vector<std::string>& items);

    // Arguments: int, bool, const char* (null passes a null string),
    // std::string, std::vector<std::string>. The signature must match them
    // exactly; a mismatch is refused rather than handed to the VM.
    template <class... Args>
    static void callStaticVoidMethod(const char* className, const char* methodName, const char* signature,
                                     const Args&... args) {
        std::vector<Arg> packed{Arg(args)...};
        invoke(className, methodName, signature, packed, false);
    }

    // A method whose signature returns V is still called and answers
    // defaultValue; so does a missing class or method.
    template <class... Args>
    static bool callStaticBooleanMethod(const char* className, const char* methodName, const char* signature,
                                        bool defaultValue, const Args&... args) {
        std::vector<Arg> packed{Arg(args)...};
        return invoke(className, methodName, signature, packed, defaultValue);
    }

    // Clears and logs a pending Java exception; true if there was one.
    static bool clearException(JNIEnv* env);

    // Describes the Java-side type an argument maps to ("I", "Ljava/lang/String;", ...).
    struct Arg {
        enum class Kind { Int, Bool, String, StringArray };
        Arg(int v) : kind(Kind::Int), i(v) {}
        Arg(bool v) : kind(Kind::Bool), b(v) {}
        Arg(const char* v) : kind(Kind::String), isNull(v == nullptr), s(v ? v : "") {}
        Arg(std::nullptr_t) : kind(Kind::String), isNull(true) {}
        Arg(const std::string& v) : kind(Kind::String), s(v) {}
        Arg(const std::vector<std::string>& v) : kind(Kind::StringArray), list(v) {}
        Kind kind;
        int i = 0;
        bool b = false;
        bool isNull = false;
        std::string s;
        std::vector<std::string> list;
    };

private:
    static bool invoke(const char* className, const char* methodName, const char* signature,
                       const std::vector<Arg>& args, bool defaultValue);
};

} // namespace engine
