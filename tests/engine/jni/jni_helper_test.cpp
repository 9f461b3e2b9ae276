/*
 * Runs the JNI helper against a real Java VM hosted in the test process. Calls go from C++ to
 * static methods of a Java probe class, which keeps what it received in static fields that the
 * tests read back. Answers from Java pass through exported functions in a separate library into
 * the two extern "C" functions here, which store them in one global record. Before each test the
 * fixture runs the library load hook, which must come before the helper is asked for an
 * environment, then looks up the probe and clears both the Java state and the native record.
 */
#include "engine/platform/JniEntry.h"
#include "engine/platform/JniHelper.h"
#include "tests/support/TestJvm.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using engine::JniHelper;

namespace {

// Slash-separated, as FindClass expects. The exported function names in the natives library spell
// out the same package and class, so a rename has to be made in both places.
const char* const kProbe = "com/quorbel/tidemarrow/testing/JniProbe";

// What the last callbacks delivered. The starting type of -1 differs from the 0 and 3 the tests
// send, so a callback that did not arrive cannot look like one that did.
struct NativeCall {
    int type = -1;
    // Empty both before a callback and after a null text from Java; the call counter tells the two
    // apart.
    std::optional<std::string> text;
    std::vector<std::optional<std::string>> items;
    int calls = 0;
};
// Plain data without a lock. The test reads it as soon as the Java call returns, so the probe has
// to call back before returning.
NativeCall g_native;

} // namespace

// Reached from the exported callbacks in the natives library.
extern "C" void tmJniTestCallback(JNIEnv* env, jint type, jstring text) {
    ++g_native.calls;
    g_native.type = type;
    g_native.text = JniHelper::jstringToString(env, text);
}

// A null array is stored as an empty list. The old items are cleared first, so a second answer
// does not append to the first.
extern "C" void tmJniTestCallbackArray(JNIEnv* env, jobjectArray items) {
    ++g_native.calls;
    g_native.items.clear();
    const jsize n = items ? env->GetArrayLength(items) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(items, i));
        g_native.items.push_back(JniHelper::jstringToString(env, s));
        // Local references last until the native call returns to Java, so a long array would pile
        // up one per item without this.
        env->DeleteLocalRef(s);
    }
}

namespace {

// The process's one VM (tmtest::testJvm).
JavaVM* g_vm = nullptr;

class JniHelperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The class path is a start option of the VM and has to be set before the probe is looked
        // up. The VM is shared by the whole suite because a process cannot simply start a second
        // one.
        g_vm = tmtest::testJvm({std::string("-Djava.class.path=") + TM_JAVA_CLASSES,
                                std::string("-Dtm.natives=") + TM_JNI_NATIVES});
    }

    void SetUp() override {
        ASSERT_NE(g_vm, nullptr);
        // Called by hand, as the VM would do on loading a library. It runs again before every
        // test, so the hook has to bear repeated calls with the same VM.
        ASSERT_EQ(JNI_OnLoad(g_vm, nullptr), 0x00010004);
        env = JniHelper::getEnv();
        ASSERT_NE(env, nullptr);
        probe = env->FindClass(kProbe);
        ASSERT_NE(probe, nullptr);
        // The probe class stays loaded between tests, and its static fields with it. The exact
        // call counts checked below depend on starting from zero.
        env->CallStaticVoidMethod(probe, env->GetStaticMethodID(probe, "reset", "()V"));
        ASSERT_FALSE(env->ExceptionCheck());
        g_native = NativeCall{};
    }

    // Also runs when an assertion in SetUp stopped it early, which is why the environment may
    // still be null here.
    void TearDown() override {
        if (env) {
            EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
            env->DeleteLocalRef(probe);
        }
    }

    // The name must be that of a static int field of the probe, as the looked-up ID goes straight
    // into the read.
    int intField(const char* name) {
        return env->GetStaticIntField(probe, env->GetStaticFieldID(probe, name, "I"));
    }
    // A Java null comes back as no value. The text is copied into a C++ string before its
    // reference is dropped.
    std::optional<std::string> textField(const char* name) {
        auto s = static_cast<jstring>(
            env->GetStaticObjectField(probe, env->GetStaticFieldID(probe, name, "Ljava/lang/String;")));
        auto r = JniHelper::jstringToString(env, s);
        env->DeleteLocalRef(s);
        return r;
    }
    // Writes the field directly instead of calling a Java method, so it does not add to the
    // probe's call counter.
    void setReady(bool ready) {
        env->SetStaticBooleanField(probe, env->GetStaticFieldID(probe, "ready", "Z"), ready ? JNI_TRUE : JNI_FALSE);
    }

    // Valid on the thread that ran SetUp only; the worker thread test fetches its own.
    JNIEnv* env = nullptr;
    jclass probe = nullptr;
};

TEST_F(JniHelperTest, LibraryLoadHandsOverTheVmAndReportsVersion14) {
    EXPECT_EQ(JniHelper::getJavaVM(), g_vm);
    EXPECT_EQ(JNI_OnLoad(g_vm, nullptr), JNI_VERSION_1_4);
}

TEST_F(JniHelperTest, StaticMethodLookupFindsByClassNameAndSignature) {
    engine::JniMethodInfo info;
    ASSERT_TRUE(JniHelper::getStaticMethodInfo(info, kProbe, "takeInt", "(I)V"));
    EXPECT_NE(info.methodID, nullptr);
    info.env->CallStaticVoidMethod(info.classID, info.methodID, 42);
    // A successful lookup hands the caller a class reference, which the caller must delete.
    info.env->DeleteLocalRef(info.classID);
    EXPECT_EQ(intField("lastInt"), 42);

    // Same name, wrong signature: not found, and nothing left pending.
    EXPECT_FALSE(JniHelper::getStaticMethodInfo(info, kProbe, "takeInt", "(J)V"));
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(JniHelperTest, VoidCallsPassIntTextAndTextArrays) {
    JniHelper::callStaticVoidMethod(kProbe, "ping", "()V");
    JniHelper::callStaticVoidMethod(kProbe, "takeIntAndText", "(ILjava/lang/String;)V", 7, "seven");
    EXPECT_EQ(intField("lastInt"), 7);
    EXPECT_EQ(textField("lastText"), std::optional<std::string>("seven"));

    // A literal nullptr is accepted for a String parameter and reaches Java as null, so the field
    // reads back as no value and not as "".
    JniHelper::callStaticVoidMethod(kProbe, "takeText", "(Ljava/lang/String;)V", nullptr);
    EXPECT_EQ(textField("lastText"), std::nullopt);

    // The empty middle item shows up as the two adjacent bars in the joined text, so it was
    // neither dropped nor turned into null.
    const std::vector<std::string> ids{"10203", "", "ünï 😀"};
    JniHelper::callStaticVoidMethod(kProbe, "takeTexts", "([Ljava/lang/String;)V", ids);
    EXPECT_EQ(intField("lastArrayLength"), 3);
    EXPECT_EQ(textField("lastJoined"), std::optional<std::string>("10203||ünï 😀"));
    JniHelper::callStaticVoidMethod(kProbe, "takeTexts", "([Ljava/lang/String;)V", std::vector<std::string>{});
    EXPECT_EQ(intField("lastArrayLength"), 0);
    // One ping, one takeIntAndText, one takeText and two takeTexts.
    EXPECT_EQ(intField("calls"), 5);
}

TEST_F(JniHelperTest, TextSurvivesTheTripBothWays) {
    struct Case {
        const char* name;
        std::string in;
        // Code points, not UTF-16 units: the emoji takes two units in a Java string but counts
        // once, so "a", emoji, "z" gives 3 and not 4.
        int codePoints;       // as Java counts them
        std::string back;     // what comes back to C++
    };
    // Malformed input is replaced byte by byte: the two bytes left of a cut-off sequence become
    // two U+FFFD, which with the leading "a" makes 3 code points. The embedded NUL case passes its
    // length, since a bare literal would end at the NUL.
    const Case cases[] = {
        {"empty", "", 0, ""},
        {"ascii", "hello", 5, "hello"},
        {"two-byte", "\xC3\xA9t\xC3\xA9", 3, "\xC3\xA9t\xC3\xA9"},
        {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", 2, "\xE6\x97\xA5\xE6\x9C\xAC"},
        // Outside the BMP: modified UTF-8 would garble this.
        {"four-byte emoji", "a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80z"},
        {"embedded NUL", std::string("a\0b", 3), 3, std::string("a\0b", 3)},
        {"stray byte becomes U+FFFD", "a\xFFz", 3, "a\xEF\xBF\xBDz"},
        {"truncated sequence", "a\xE6\x97", 3, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JniHelper::callStaticVoidMethod(kProbe, "takeText", "(Ljava/lang/String;)V", c.in);
        EXPECT_EQ(intField("lastTextCodePoints"), c.codePoints);
        EXPECT_EQ(textField("lastText"), std::optional<std::string>(c.back));

        // The same text again through the two conversion functions alone, so a failure here points
        // at them and not at argument passing.
        jstring j = JniHelper::newString(env, c.in);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(JniHelper::jstringToString(env, j), std::optional<std::string>(c.back));
        env->DeleteLocalRef(j);
    }
    EXPECT_EQ(JniHelper::newString(env, static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(JniHelper::jstringToString(env, nullptr), std::nullopt);
    // Unlike jstringToString, this one turns null into an empty text, so its callers cannot tell
    // the two apart.
    EXPECT_EQ(JniHelper::jstring2string(nullptr), "");
}

// In the isReady and isNonEmpty calls the default is the opposite of the expected answer, so a
// call that failed and fell back to its default would be noticed.
TEST_F(JniHelperTest, BooleanCallsReturnJavaResultOrTheirDefault) {
    setReady(true);
    EXPECT_TRUE(JniHelper::callStaticBooleanMethod(kProbe, "isReady", "()Z", false));
    setReady(false);
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(kProbe, "isReady", "()Z", true));
    EXPECT_TRUE(JniHelper::callStaticBooleanMethod(kProbe, "isNonEmpty", "(Ljava/lang/String;)Z", false, "x"));
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(kProbe, "isNonEmpty", "(Ljava/lang/String;)Z", true, nullptr));
    // A void method called for a boolean still runs and answers the default.
    EXPECT_TRUE(JniHelper::callStaticBooleanMethod(kProbe, "takeText", "(Ljava/lang/String;)V", true, "url"));
    EXPECT_EQ(textField("lastText"), std::optional<std::string>("url"));
    EXPECT_EQ(intField("calls"), 5);
}

TEST_F(JniHelperTest, MissingOrFailingTargetsDoNothingAndLeaveNoPendingException) {
    struct Case {
        const char* name;
        const char* cls;
        const char* method;
        const char* sig;
        bool fallback;
        // Whether the Java method was entered. A throwing method counts its call before it throws,
        // while a failed lookup leaves the counter alone.
        bool ranInJava;
    };
    // The return type is part of a JNI signature, so asking for isReady as "()I" fails in the
    // lookup although a method of that name exists.
    const Case cases[] = {
        {"missing class", "com/quorbel/tidemarrow/FaceBookPlugin", "checkLogin", "()Z", false, false},
        {"missing class, true default", "com/quorbel/tidemarrow/AppLovinSDK", "onShowVedio", "()Z", true, false},
        {"missing method", kProbe, "noSuchMethod", "()Z", false, false},
        {"wrong return type", kProbe, "isReady", "()I", true, false},
        {"Java exception", kProbe, "explodeBool", "()Z", true, true},
        {"Java exception, false default", kProbe, "explodeBool", "()Z", false, true},
    };
    setReady(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = intField("calls");
        EXPECT_EQ(JniHelper::callStaticBooleanMethod(c.cls, c.method, c.sig, c.fallback), c.fallback);
        EXPECT_FALSE(env->ExceptionCheck());
        EXPECT_EQ(intField("calls") - before, c.ranInJava ? 1 : 0);
    }
    JniHelper::callStaticVoidMethod("com/quorbel/tidemarrow/DeviceUuidFactory", "getUUID", "()V");
    JniHelper::callStaticVoidMethod(kProbe, "explode", "()V");
    EXPECT_FALSE(env->ExceptionCheck());
    // Two explodeBool cases from the table and one explode; the missing class adds nothing.
    EXPECT_EQ(intField("calls"), 3);
}

TEST_F(JniHelperTest, SignatureThatDoesNotMatchTheArgumentsIsRefused) {
    // Handing the VM an int where it expects a String would crash it.
    JniHelper::callStaticVoidMethod(kProbe, "takeText", "(Ljava/lang/String;)V", 5);
    JniHelper::callStaticVoidMethod(kProbe, "takeInt", "(I)V", "five");
    JniHelper::callStaticVoidMethod(kProbe, "takeInt", "(I)V");
    // Here the argument does fit the signature, so it is the lookup that has to fail: the probe's
    // isReady takes no argument.
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(kProbe, "isReady", "(I)Z", false, 1));
    EXPECT_EQ(intField("calls"), 0);
}

TEST_F(JniHelperTest, JavaAnswersThroughTheExportedNativeCallbacks) {
    // The text makes the full round trip from C++ to Java, through the exported function and back.
    // The three-byte euro sign would show a wrong conversion on either leg.
    JniHelper::callStaticVoidMethod(kProbe, "answer", "(ILjava/lang/String;)V", 3, "{\"id\":\"\xE2\x82\xAC\"}");
    EXPECT_EQ(g_native.calls, 1);
    EXPECT_EQ(g_native.type, 3);
    EXPECT_EQ(g_native.text, std::optional<std::string>("{\"id\":\"\xE2\x82\xAC\"}"));

    // A null text from Java arrives as none, not as "".
    JniHelper::callStaticVoidMethod(kProbe, "answer", "(ILjava/lang/String;)V", 0, nullptr);
    EXPECT_EQ(g_native.type, 0);
    EXPECT_EQ(g_native.text, std::nullopt);

    JniHelper::callStaticVoidMethod(kProbe, "answerArray", "([Ljava/lang/String;)V",
                                    std::vector<std::string>{"r1", "r\xC3\xA9"});
    // The counter is shared by both callbacks: two text answers and one array.
    EXPECT_EQ(g_native.calls, 3);
    EXPECT_EQ(g_native.items,
              (std::vector<std::optional<std::string>>{std::string("r1"), std::string("r\xC3\xA9")}));
}

TEST_F(JniHelperTest, NativeThreadIsAttachedForTheCall) {
    std::string mainName;
    JniHelper::callStaticVoidMethod(kProbe, "ping", "()V");
    mainName = textField("lastThread").value_or("");

    bool attached = false;
    std::string workerName;
    // The thread starts without an attachment and getEnv creates it. Its results go into captured
    // locals without a lock, which works because the main thread reads them after join.
    std::thread worker([&] {
        JNIEnv* own = JniHelper::getEnv();
        attached = own != nullptr && own != env;
        JniHelper::callStaticVoidMethod(kProbe, "ping", "()V");
        // This thread's own environment and references, never the main one's.
        jclass cls = own->FindClass(kProbe);
        auto name = static_cast<jstring>(
            own->GetStaticObjectField(cls, own->GetStaticFieldID(cls, "lastThread", "Ljava/lang/String;")));
        workerName = JniHelper::jstringToString(own, name).value_or("");
        own->DeleteLocalRef(name);
        own->DeleteLocalRef(cls);
        // The default is false here and true in the check after the join, again the opposite of
        // what is expected, so both answers must come from Java.
        EXPECT_TRUE(JniHelper::callStaticBooleanMethod(kProbe, "isThreadAlive", "(Ljava/lang/String;)Z", false,
                                                       workerName));
        JniHelper::callStaticVoidMethod(kProbe, "takeText", "(Ljava/lang/String;)V", "from worker");
        // Calling again reuses the attachment.
        attached = attached && JniHelper::getEnv() == own;
    });
    worker.join();
    EXPECT_TRUE(attached);
    // The main thread's ping, the worker's ping and its takeText. The isThreadAlive query is not
    // counted by the probe.
    EXPECT_EQ(intField("calls"), 3);
    EXPECT_EQ(textField("lastText"), std::optional<std::string>("from worker"));
    EXPECT_NE(workerName, mainName);
    // The thread was detached when it ended: the VM no longer lists it.
    EXPECT_FALSE(JniHelper::callStaticBooleanMethod(kProbe, "isThreadAlive", "(Ljava/lang/String;)Z", true,
                                                    workerName));
}

} // namespace
