package vtkzorvanetest;

/**
 * What the native side writes to the standard error stream between start and
 * stop. The text is written through as well, so the test harness still sees
 * every line (JNI check warnings among them).
 */
public final class NativeStderr {
    static {
        System.loadLibrary("vtkzorvane_test_threads");
    }

    private NativeStderr() {}

    /** Sends the standard error stream to a temporary file; false when that cannot be done. */
    public static native boolean start();

    /** Puts the standard error stream back and returns what was written since start, or null. */
    public static native byte[] stop();
}
