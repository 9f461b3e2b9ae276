package com.quorbel.tidemarrow.testing;

/**
 * Static methods the native tests call, and native callbacks they answer
 * through. Everything it receives is kept in fields the tests read back.
 */
public final class JniProbe {
    static {
        String natives = System.getProperty("tm.natives");
        if (natives != null) {
            System.load(natives);
        }
    }

    public static int calls;
    public static int lastInt;
    public static String lastText;
    public static int lastTextCodePoints = -1;
    public static String lastJoined;
    public static int lastArrayLength = -1;
    public static String lastThread;
    public static boolean ready;

    private JniProbe() {}

    public static void reset() {
        calls = 0;
        lastInt = 0;
        lastText = null;
        lastTextCodePoints = -1;
        lastJoined = null;
        lastArrayLength = -1;
        lastThread = null;
    }

    public static void ping() {
        calls++;
        lastThread = Thread.currentThread().getName();
    }

    public static void takeInt(int value) {
        calls++;
        lastInt = value;
    }

    public static void takeText(String text) {
        calls++;
        lastText = text;
        lastTextCodePoints = text == null ? -1 : text.codePointCount(0, text.length());
    }

    public static void takeIntAndText(int value, String text) {
        takeInt(value);
        takeText(text);
        calls--;
    }

    public static void takeTexts(String[] texts) {
        calls++;
        lastArrayLength = texts == null ? -1 : texts.length;
        lastJoined = texts == null ? null : String.join("|", texts);
    }

    public static boolean isReady() {
        calls++;
        return ready;
    }

    public static boolean isNonEmpty(String text) {
        calls++;
        return text != null && !text.isEmpty();
    }

    public static void explode() {
        calls++;
        throw new IllegalStateException("explode");
    }

    public static boolean explodeBool() {
        calls++;
        throw new IllegalStateException("explodeBool");
    }

    public static boolean isThreadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name)) {
                return true;
            }
        }
        return false;
    }

    /** Java answering native code, as the SDK wrappers do. */
    public static void answer(int type, String text) {
        calls++;
        nativeCallback(type, text);
    }

    public static void answerArray(String[] items) {
        calls++;
        nativeCallbackArray(items);
    }

    public static native void nativeCallback(int type, String text);

    public static native void nativeCallbackArray(String[] items);
}
