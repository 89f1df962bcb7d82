import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

import vtk.vtkDicomImageImportZorvane;
import vtk.vtkImageData;
import vtkzorvanetest.NativeThread;
import zvtest.Check;

/**
 * The DICOM importer from Java: pixels fetched from the peer at each
 * execution, on a Java thread and on a native thread, with one and three
 * components, and what happens when the peer fails. Run with "exit-probe" it
 * is the child JVM of the exit check instead. args: the folder of VTK's Java
 * wrapper libraries, then the mode.
 */
public final class DicomImportTest {
    /** A peer whose pixels the test sets; it can also throw. */
    static final class Peer extends vtkDicomImageImportZorvane {
        short[] pixels;
        boolean fail;
        int calls;

        @Override
        public short[] getShortArray() {
            calls++;
            if (fail) throw new IllegalStateException("no pixels today");
            return pixels;
        }
    }

    static Peer peer(int nx, int ny, int nz, int components) {
        Peer peer = new Peer();
        peer.SetWholeExtent(0, nx - 1, 0, ny - 1, 0, nz - 1);
        peer.SetDataExtentToWholeExtent();
        peer.SetNumberOfScalarComponents(components);
        peer.pixels = new short[nx * ny * nz * components];
        for (int i = 0; i < peer.pixels.length; i++) peer.pixels[i] = (short) (i * 1021 - 7000);
        return peer;
    }

    /** Checks that the output holds the peer's pixels, voxel by voxel and component by component. */
    static void checkOutput(String what, Peer peer, int nx, int ny, int nz, int components) {
        vtkImageData out = peer.GetOutput();
        int[] dims = out.GetDimensions();
        Check.eq(what + ": dimensions", nx + "x" + ny + "x" + nz, dims[0] + "x" + dims[1] + "x" + dims[2]);
        Check.eq(what + ": components", components, out.GetNumberOfScalarComponents());
        Check.eq(what + ": tuples", (long) nx * ny * nz, out.GetPointData().GetScalars().GetNumberOfTuples());
        int wrong = 0;
        for (int z = 0; z < nz; z++)
            for (int y = 0; y < ny; y++)
                for (int x = 0; x < nx; x++)
                    for (int c = 0; c < components; c++) {
                        int i = ((z * ny + y) * nx + x) * components + c;
                        if (out.GetScalarComponentAsDouble(x, y, z, c) != peer.pixels[i]) wrong++;
                    }
        Check.eq(what + ": wrong values", 0, wrong);
    }

    static void checkOneVoxel(String what, Peer peer) {
        int[] dims = peer.GetOutput().GetDimensions();
        Check.eq(what + ": one voxel", "1x1x1", dims[0] + "x" + dims[1] + "x" + dims[2]);
    }

    static void javaThread() {
        Peer peer = peer(4, 3, 2, 1);
        peer.Update();
        checkOneVoxel("before notifyImageAvailable", peer);
        Check.eq("no call before notifyImageAvailable", 0, peer.calls);
        peer.notifyImageAvailable();
        peer.Modified();
        peer.Update();
        checkOutput("one component", peer, 4, 3, 2, 1);
        // Each execution fetches afresh.
        for (int i = 0; i < peer.pixels.length; i++) peer.pixels[i] = (short) -peer.pixels[i];
        peer.Modified();
        peer.Update();
        checkOutput("fetched again", peer, 4, 3, 2, 1);
        Check.eq("two fetches", 2, peer.calls);
        // A second notification replaces the first without leaking its reference.
        peer.notifyImageAvailable();
        peer.Delete();
    }

    static void threeComponents() {
        Peer peer = peer(3, 2, 2, 3);
        peer.notifyImageAvailable();
        peer.Update();
        checkOutput("three components", peer, 3, 2, 2, 3);
        peer.Delete();
    }

    static void nativeThread() {
        Peer peer = peer(5, 4, 3, 1);
        peer.notifyImageAvailable();
        Check.isTrue("native update ran", NativeThread.update(peer));
        checkOutput("native thread", peer, 5, 4, 3, 1);
        peer.Modified();
        Check.isTrue("second native update ran", NativeThread.update(peer));
        checkOutput("native thread again", peer, 5, 4, 3, 1);
        peer.Delete();
    }

    static void peerFailures() {
        Peer peer = peer(4, 4, 1, 1);
        peer.notifyImageAvailable();
        peer.fail = true;
        peer.Update();
        checkOneVoxel("getShortArray threw", peer);
        peer.fail = false;
        peer.pixels = null;
        peer.Modified();
        peer.Update();
        checkOneVoxel("getShortArray returned null", peer);
        peer.pixels = new short[15];
        peer.Modified();
        peer.Update();
        checkOneVoxel("one short too few", peer);
        peer.fail = true;
        peer.Modified();
        Check.isTrue("native update ran", NativeThread.update(peer));
        checkOneVoxel("getShortArray threw on a native thread", peer);
        Check.eq("every execution asked the peer", 4, peer.calls);
        peer.Delete();
    }

    /** Updates on 200 short-lived native threads leave the JVM's thread count flat. */
    static void threadCountStaysFlat() {
        Peer peer = peer(4, 4, 1, 1);
        peer.notifyImageAvailable();
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        int before = threads.getThreadCount();
        int ran = 0;
        for (int i = 0; i < 200; i++) {
            peer.Modified();
            if (NativeThread.update(peer)) ran++;
        }
        int after = threads.getThreadCount();
        Check.eq("updates", 200, ran);
        Check.eq("every update asked the peer", 200, peer.calls);
        checkOutput("after 200 native updates", peer, 4, 4, 1, 1);
        // The JVM may start a thread of its own meanwhile; a record kept per
        // native thread would add 200.
        Check.isTrue("JVM threads before " + before + ", after " + after, after - before < 5);
        peer.Delete();
    }

    /** The child JVM: an update on a native thread, then main returns without System.exit. */
    static void exitProbe() {
        Peer peer = peer(8, 8, 2, 1);
        peer.notifyImageAvailable();
        NativeThread.update(peer);
        int[] dims = peer.GetOutput().GetDimensions();
        System.out.println("updated " + dims[0] + "x" + dims[1] + "x" + dims[2]);
    }

    /** A JVM whose pipeline ran on a native thread ends as soon as main returns. */
    static void jvmExitsPromptly(String vtkJavaDir) throws Exception {
        String java = new File(System.getProperty("java.home"), "bin/java").getPath();
        List<String> command = new ArrayList<>(List.of(java, "-Xcheck:jni",
            "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", System.getProperty("java.class.path"), "DicomImportTest", vtkJavaDir, "exit-probe"));
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        ByteArrayOutputStream output = new ByteArrayOutputStream();
        Thread reader = new Thread(() -> {
            try (InputStream in = child.getInputStream()) {
                in.transferTo(output);
            } catch (Exception e) {
                // the child's output is only diagnostics
            }
        });
        reader.start();
        boolean ended = child.waitFor(60, TimeUnit.SECONDS);
        if (!ended) child.destroyForcibly();
        reader.join();
        String text = output.toString();
        Check.isTrue("child JVM ended within 60 s; its output:\n" + text, ended);
        if (!ended) return;
        Check.eq("child exit code; its output:\n" + text, 0, child.exitValue());
        Check.isTrue("child updated: " + text, text.contains("updated 8x8x2"));
        Check.isTrue("child has no JNI warnings: " + text, !text.contains("WARNING") && !text.contains("FATAL"));
    }

    public static void main(String[] args) throws Exception {
        VtkLibraries.load(args[0]);
        if (args.length > 1 && args[1].equals("exit-probe")) {
            exitProbe();
            return;
        }
        Check.run("Java thread", DicomImportTest::javaThread);
        Check.run("three components", DicomImportTest::threeComponents);
        Check.run("native thread", DicomImportTest::nativeThread);
        Check.run("peer failures", DicomImportTest::peerFailures);
        Check.run("thread count stays flat", DicomImportTest::threadCountStaysFlat);
        Check.run("JVM exits promptly", () -> jvmExitsPromptly(args[0]));
        // Some of the library's messages end without a line end: end the line
        // before the summary.
        System.err.println();
        Check.finish();
    }
}
