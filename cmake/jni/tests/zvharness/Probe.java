package zvharness;

/** Peer of the harness's own JNI probe library. */
public class Probe {
    static { System.loadLibrary("zvjniprobe"); }

    /** Sum of the array's elements, or -1 for null. */
    public static native int sum(int[] values);

    /** Calls back into Java and ignores a pending exception: -Xcheck:jni must flag it. */
    public static native void careless();

    /** Makes a JNI call while an array is held in the critical form: -Xcheck:jni must flag it. */
    public static native void carelessCritical(int[] values);

    public static void thrower() { throw new IllegalStateException("from Java"); }
}
