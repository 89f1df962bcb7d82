import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import zvjnitest.ToolkitProbe;
import zvtest.Check;

/** The JNI toolkit seen from Java: what crosses the boundary, and that nothing is left pending. */
public class ToolkitTest {
    public static void main(String[] args) {
        Check.run("missing fields: read as zero", () -> {
            ToolkitProbe p = new ToolkitProbe();
            p.number = 41;
            Check.eq("present", 41, p.readLenient("number"));
            Check.eq("missing reads 0", 0, p.readLenient("noSuchField"));
            p.writeLenient("number", 5);
            Check.eq("written", 5, p.number);
            p.writeLenient("noSuchField", 9);  // dropped
            Check.eq("other field kept", 5, p.number);
            Check.eq("no message", null, p.errorMessage);
        });
        Check.run("missing fields: fail the call", () -> {
            ToolkitProbe p = new ToolkitProbe();
            Check.isTrue("present", p.findStrict("number"));
            Check.eq("no message", null, p.errorMessage);
            Check.isTrue("missing fails", !p.findStrict("noSuchField"));
            Check.eq("message", "findStrict(): the object has no field \"noSuchField\" of type I", p.errorMessage);
        });
        Check.run("guarded boundary", () -> {
            Object[][] cases = {  // kind, result, message
                {0, 7, null},
                {1, -1, "guardedCall(): out of memory"},
                {2, -2, "guardedCall(): the probe gave up"},
                {3, -3, "guardedCall(): unexpected failure"},
                {4, -4, "guardedCall(): after a Java exception"},
            };
            for (Object[] c : cases) {
                ToolkitProbe p = new ToolkitProbe();
                int kind = (Integer) c[0];
                Check.eq("kind " + kind + ": result", (long) (Integer) c[1], p.guardedCall(kind));
                Check.eq("kind " + kind + ": message", c[2], p.errorMessage);
            }
        });
        Check.run("strings", () -> {
            ToolkitProbe p = new ToolkitProbe();
            for (String s : new String[] {"", "plain", "caf\u00e9 \u20ac", "smile \ud83d\ude00", "nul\u0000inside"}) {
                Check.eq("echo " + s, s, p.echo(s));
            }
            Check.eq("null", null, p.echo(null));
            byte[] latin1 = "caf\u00e9!".getBytes(StandardCharsets.ISO_8859_1);
            Check.eq("bytes the JVM would refuse", "caf?!", p.fromBytes(latin1));
            Check.eq("utf-8 bytes", "\u00e9t\u00e9", p.fromBytes("\u00e9t\u00e9".getBytes(StandardCharsets.UTF_8)));
        });
        Check.run("string arrays", () -> {
            ToolkitProbe p = new ToolkitProbe();
            Check.eq("options", "-r|20,10|caf\u00e9", p.join(new String[] {"-r", "20,10", "caf\u00e9"}));
            Check.eq("empty", "", p.join(new String[0]));
            Check.eq("null array", "error: the array is null", p.join(null));
            Check.eq("null element", "error: element 1 is null", p.join(new String[] {"-r", null}));
        });
        Check.run("callbacks", () -> {
            ToolkitProbe p = new ToolkitProbe();
            Check.isTrue("called", p.callBack("logMessage", "hello \u00e9"));
            Check.eq("received", Collections.singletonList("hello \u00e9"), p.log);
            Check.isTrue("a throwing method reports false", !p.callBack("logThrows", "boom"));
            Check.isTrue("a missing method reports false", !p.callBack("noSuchMethod", "x"));
        });
        Check.run("native threads", () -> {
            ToolkitProbe p = new ToolkitProbe();
            int threadsBefore = ManagementFactory.getThreadMXBean().getThreadCount();
            Check.eq("calls", 4 * 2 + 1, p.callFromNativeThreads(4, "t"));
            // Every attached native thread was detached again when its scope ended.
            Check.eq("JVM threads after", threadsBefore, ManagementFactory.getThreadMXBean().getThreadCount());
            List<String> got = new ArrayList<>(p.log);
            Collections.sort(got);
            Check.eq("messages", List.of("t0", "t0", "t1", "t1", "t2", "t2", "t3", "t3"), got);
        });
        Check.run("new arrays", () -> {
            Check.eq("filled", new int[] {0, 3, 6, 9}, ToolkitProbe.countingArray(4, 0));
            Check.eq("empty", new int[0], ToolkitProbe.countingArray(0, 0));
            Check.eq("written in range", new int[] {0, 7, 0}, ToolkitProbe.countingArray(3, 1));
            // Failures give null with nothing left pending (the harness flags a pending exception).
            Check.eq("written past the end", null, ToolkitProbe.countingArray(3, 3));
            Check.eq("negative length", null, ToolkitProbe.countingArray(-1, 0));
            Check.eq("too large for the heap", null, ToolkitProbe.countingArray(Integer.MAX_VALUE, 0));
        });
        Check.run("global references", () -> {
            Object o = new Object();
            Check.isTrue("same object", ToolkitProbe.keepAndGet(o) == o);
            Check.isTrue("dropped here", ToolkitProbe.dropKept(false));
            Check.isTrue("nothing left", !ToolkitProbe.dropKept(false));
            Check.isTrue("kept again", ToolkitProbe.keepAndGet("again").equals("again"));
            Check.isTrue("dropped on a native thread", ToolkitProbe.dropKept(true));
            Check.eq("null stays empty", null, ToolkitProbe.keepAndGet(null));
        });
        Check.finish();
    }
}
