import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.Arrays;
import java.util.function.LongSupplier;
import zorvane.kx.image.codecJPEG12;
import zorvane.kx.image.codecJPEG8;
import zvbench.JpegDirect;

/**
 * The JPEG bridges from Java against gdcmjpeg called directly from C++, on 2048 x 2048 grey
 * images at quality 90: compress and decompress, 8 and 12 bits. The two sides take turns, each
 * row prints the best of several calls of each after a warm-up, and the bridge's overhead as the
 * median over the calls of bridge time / direct time of the same turn (robust when the machine's
 * load changes during the run); libjpeg-turbo's time is printed for the 8-bit rows as a reference.
 * Never fails on speed. With ZV_BENCH_QUICK=1 (the CI run) the images are 1024 x 1024 and there are
 * fewer calls.
 * Times are the calling thread's CPU time (both sides run on it), so that other processes on a
 * busy machine do not count.
 */
public class JpegBench {
    static final boolean QUICK = "1".equals(System.getenv("ZV_BENCH_QUICK"));
    static final int W = QUICK ? 1024 : 2048, H = W, QUALITY = 90, WARM_UP = QUICK ? 2 : 3, CALLS = QUICK ? 9 : 25;
    static final int GDCM8 = 1, GDCM12 = 2, TURBO8 = 3;
    static boolean allMet = true;

    /** A smooth scene with edges and a little noise, scaled to the top value. */
    static int[] scene(int top) {
        int[] v = new int[W * H];
        long seed = 12345;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                double s = 0.5 + 0.3 * Math.sin(x / 37.0) * Math.cos(y / 53.0) + 0.1 * Math.sin((x + 2 * y) / 11.0);
                if (((x / 256) + (y / 256)) % 2 == 0) s += 0.08;
                seed = seed * 6364136223846793005L + 1442695040888963407L;
                s += ((seed >>> 40) % 1000) / 1000.0 * 0.04 - 0.02;
                v[y * W + x] = (int) Math.max(0, Math.min(top, Math.round(s * top)));
            }
        }
        return v;
    }

    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    static long timeBridge(Runnable call) {
        long t = THREADS.getCurrentThreadCpuTime();
        call.run();
        return THREADS.getCurrentThreadCpuTime() - t;
    }

    static void row(String name, Runnable bridge, LongSupplier direct, LongSupplier turbo) {
        long bestBridge = Long.MAX_VALUE, bestDirect = Long.MAX_VALUE, bestTurbo = Long.MAX_VALUE;
        double[] ratios = new double[CALLS];
        for (int i = 0; i < WARM_UP + CALLS; ++i) {
            // The order turns each time, so that no side always runs just after another library.
            long b, d, t;
            if (i % 2 == 0) {
                b = timeBridge(bridge);
                d = direct.getAsLong();
                t = turbo != null ? turbo.getAsLong() : 0;
            } else {
                t = turbo != null ? turbo.getAsLong() : 0;
                d = direct.getAsLong();
                b = timeBridge(bridge);
            }
            if (d < 0 || t < 0) throw new IllegalStateException(name + ": a direct call failed");
            if (i < WARM_UP) continue;
            ratios[i - WARM_UP] = (double) b / d;
            bestBridge = Math.min(bestBridge, b);
            bestDirect = Math.min(bestDirect, d);
            bestTurbo = Math.min(bestTurbo, t);
        }
        Arrays.sort(ratios);
        double median = CALLS % 2 == 1 ? ratios[CALLS / 2] : (ratios[CALLS / 2 - 1] + ratios[CALLS / 2]) / 2;
        double overhead = 100.0 * (median - 1);
        boolean met = overhead <= 5.0;
        allMet &= met;
        String line = String.format("%-18s bridge %8.2f ms   gdcmjpeg direct %8.2f ms   overhead %+6.1f%% (%s)",
                name, bestBridge / 1e6, bestDirect / 1e6, overhead, met ? "within 5%" : "ABOVE 5%");
        if (turbo != null) {
            line += String.format("   libjpeg-turbo %7.2f ms (bridge/turbo %.2fx)", bestTurbo / 1e6,
                    (double) bestBridge / bestTurbo);
        }
        System.out.println(line);
    }

    public static void main(String[] args) {
        int[] scene8 = scene(255), scene12 = scene(4095);
        byte[] image8 = new byte[W * H];
        short[] image12 = new short[W * H];
        for (int i = 0; i < W * H; ++i) {
            image8[i] = (byte) scene8[i];
            image12[i] = (short) scene12[i];
        }
        JpegDirect.setImage8(GDCM8, image8, W, H);
        JpegDirect.setImage8(TURBO8, image8, W, H);
        JpegDirect.setImage12(image12, W, H);
        System.out.printf("JPEG bridges against gdcmjpeg called from C++: %d x %d grey, quality %d, "
                + "best of %d calls, thread CPU time%n", W, H, QUALITY, CALLS);

        codecJPEG8 b8 = new codecJPEG8();
        b8.width = W;
        b8.height = H;
        b8.quality = QUALITY;
        b8.image = image8;
        row("8-bit compress", () -> b8.internalCompress(), () -> JpegDirect.compress(GDCM8, QUALITY),
                () -> JpegDirect.compress(TURBO8, QUALITY));
        byte[] stream8 = b8.compressedStream;
        check("8-bit stream equals gdcmjpeg's", Arrays.equals(stream8, JpegDirect.stream(GDCM8)));
        check("8-bit stream equals libjpeg-turbo's", Arrays.equals(stream8, JpegDirect.stream(TURBO8)));
        row("8-bit decompress", () -> b8.internalDecompress(), () -> JpegDirect.decompress(GDCM8, stream8),
                () -> JpegDirect.decompress(TURBO8, stream8));
        check("8-bit image equals gdcmjpeg's", Arrays.equals(b8.image, JpegDirect.decoded8(GDCM8)));

        codecJPEG12 b12 = new codecJPEG12();
        b12.width = W;
        b12.height = H;
        b12.quality = QUALITY;
        b12.image = image12;
        row("12-bit compress", () -> b12.internalCompress(), () -> JpegDirect.compress(GDCM12, QUALITY), null);
        byte[] stream12 = b12.compressedStream;
        check("12-bit stream equals gdcmjpeg's", Arrays.equals(stream12, JpegDirect.stream(GDCM12)));
        row("12-bit decompress", () -> b12.internalDecompress(), () -> JpegDirect.decompress(GDCM12, stream12), null);
        check("12-bit image equals gdcmjpeg's", Arrays.equals(b12.image, JpegDirect.decoded12()));
        System.out.println(allMet ? "target (overhead at most 5% on every row): met" : "target (overhead at most 5% on every row): MISSED");
    }

    static void check(String what, boolean ok) {
        System.out.println("  " + what + ": " + (ok ? "yes" : "NO"));
    }
}
