import zvharness.Probe;
import zvtest.Check;

public class ProbeTest {
    public static void main(String[] args) {
        if (args.length > 0 && args[0].equals("careless")) {
            try { Probe.careless(); } catch (IllegalStateException expected) { }
            Check.isTrue("ran", true);
            Check.finish();
        }
        if (args.length > 0 && args[0].equals("careless-critical")) {
            Probe.carelessCritical(new int[] {1, 2, 3});
            Check.isTrue("ran", true);
            Check.finish();
        }
        Check.run("sum", () -> {
            Check.eq("sum of 1..4", 10, Probe.sum(new int[] {1, 2, 3, 4}));
            Check.eq("empty", 0, Probe.sum(new int[0]));
            Check.eq("null", -1, Probe.sum(null));
        });
        Check.finish();
    }
}
