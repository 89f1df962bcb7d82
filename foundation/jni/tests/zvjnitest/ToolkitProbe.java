package zvjnitest;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/** Test peer of the JNI toolkit: each native method drives one piece of it. */
public class ToolkitProbe {
    static { System.loadLibrary("zvjnitoolkit"); }

    public int number;
    public String errorMessage;
    public final List<String> log = Collections.synchronizedList(new ArrayList<>());

    public void logMessage(String text) { log.add(text); }
    public void logThrows(String text) { throw new IllegalStateException(text); }

    /** The int field under the read-as-zero policy: its value, or 0 when missing. */
    public native int readLenient(String name);
    /** Writes the int field under the read-as-zero policy (dropped when missing). */
    public native void writeLenient(String name, int value);
    /** Looks the int field up under the fail-the-call policy; false (with "errorMessage") when missing. */
    public native boolean findStrict(String name);
    /** Throws inside the guarded boundary: 0 nothing (returns 7), 1 bad_alloc, 2 runtime_error,
     * 3 a non-standard exception, 4 runtime_error with a Java exception pending. Failures return -kind. */
    public native int guardedCall(int kind);
    /** The string read through the UTF reader and made again. */
    public native String echo(String text);
    /** A Java string made from the bytes (a C text ends at the first 0). */
    public native String fromBytes(byte[] bytes);
    /** The strings joined with '|', or "error: reason". */
    public native String join(String[] strings);
    /** Calls this.method(text) through the callback caller; its result. */
    public native boolean callBack(String method, String text);
    /** Starts native threads that each attach, call logMessage(text + index) and detach, twice,
     * plus one call on this thread; returns how many calls succeeded. */
    public native int callFromNativeThreads(int threads, String text);
    /** A new int[count] holding 0, 3, 6, ... through the new-array helper; with writeAt != 0 the
     * helper writes one value at writeAt instead. Null when the array could not be made or filled. */
    public static native int[] countingArray(int count, int writeAt);
    /** Keeps the object in a global reference; returns the kept object. */
    public static native Object keepAndGet(Object object);
    /** Drops the kept global reference, on a new native thread when asked. */
    public static native boolean dropKept(boolean onNativeThread);
}
