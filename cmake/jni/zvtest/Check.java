package zvtest;

import java.util.Arrays;

/**
 * The checks of the Java test drivers. Every check prints a line only when it
 * fails; {@link #finish()} prints "N passed, N failed" as the last line and
 * exits with 1 when anything failed. A case body that throws counts as failed.
 */
public final class Check {
    private static int passed;
    private static int failed;

    private Check() {}

    public interface Body { void run() throws Throwable; }

    /** Runs one named case; an exception escaping it is a failure. */
    public static void run(String name, Body body) {
        try {
            body.run();
        } catch (Throwable t) {
            fail(name + ": threw " + t);
            t.printStackTrace(System.out);
        }
    }

    public static boolean isTrue(String what, boolean cond) {
        if (cond) { passed++; } else { fail(what); }
        return cond;
    }

    public static boolean eq(String what, long expected, long actual) {
        return isTrue(what + ": expected " + expected + ", got " + actual, expected == actual);
    }

    public static boolean eq(String what, double expected, double actual, double tol) {
        return isTrue(what + ": expected " + expected + " +- " + tol + ", got " + actual,
                      Math.abs(expected - actual) <= tol);
    }

    public static boolean eq(String what, Object expected, Object actual) {
        boolean same = (expected == null) ? actual == null : expected.equals(actual);
        return isTrue(what + ": expected <" + expected + ">, got <" + actual + ">", same);
    }

    public static boolean eq(String what, byte[] expected, byte[] actual) {
        return isTrue(what + ": byte arrays differ (" + describe(expected, actual) + ")", Arrays.equals(expected, actual));
    }

    public static boolean eq(String what, short[] expected, short[] actual) {
        return isTrue(what + ": short arrays differ", Arrays.equals(expected, actual));
    }

    public static boolean eq(String what, int[] expected, int[] actual) {
        return isTrue(what + ": int arrays differ", Arrays.equals(expected, actual));
    }

    private static String describe(byte[] e, byte[] a) {
        if (e == null || a == null) return "null";
        int n = Math.min(e.length, a.length);
        for (int i = 0; i < n; i++) {
            if (e[i] != a[i]) return "first difference at " + i + ", lengths " + e.length + " and " + a.length;
        }
        return "lengths " + e.length + " and " + a.length;
    }

    private static void fail(String what) {
        failed++;
        System.out.println("FAIL: " + what);
    }

    /** Prints the summary line and ends the JVM with 0 only when nothing failed. */
    public static void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.out.flush();
        System.exit(failed == 0 ? 0 : 1);
    }
}
