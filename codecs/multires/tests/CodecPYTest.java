import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Consumer;

import zorvane.kx.image.codecPY;
import zvtest.Check;

/** Drives codecPY through its Java fields, as the application does. */
public class CodecPYTest {
    static final int OK = 0, EXHAUSTED = 1, INVALID = 2, OUT_OF_RANGE = 3;
    static final int SENTINEL = 0x5A5A5A5A;

    /** A smooth image with an edge and a little texture, 0..maxValue. */
    static int[] image(int h, int w, int maxValue, int seed) {
        int[] px = new int[h * w];
        java.util.Random rnd = new java.util.Random(seed);
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                double v = 0.5 + 0.3 * Math.sin(0.07 * c + seed) * Math.cos(0.05 * r) + (c > w / 2 ? 0.15 : 0);
                int x = (int) Math.round(v * maxValue) + rnd.nextInt(9) - 4;
                px[r * w + c] = Math.max(0, Math.min(maxValue, x));
            }
        }
        return px;
    }

    static codecPY compressor(int[] px, int h, int w, int quantif) {
        codecPY c = new codecPY();
        c.dest = px.clone();
        c.heightOrig = h;
        c.widthOrig = w;
        c.quantif = quantif;
        return c;
    }

    /** The stream words of a compressor after compress(), as big-endian bytes. */
    static byte[] streamBytes(codecPY c, int from) {
        ByteBuffer b = ByteBuffer.allocate(4 * (c.counter - from));
        for (int i = from; i < c.counter; i++) b.putInt(c.dest[i]);
        return b.array();
    }

    static byte[] compress(int[] px, int h, int w, int quantif) {
        codecPY c = compressor(px, h, w, quantif);
        Check.eq("compress " + h + "x" + w, OK, c.compress());
        return streamBytes(c, 0);
    }

    static codecPY decompressor(byte[] stream, int valid, int destLength) {
        codecPY d = new codecPY();
        d.firstBuffer = stream;
        d.sizeCircular = valid;
        d.dest = new int[destLength];
        Arrays.fill(d.dest, SENTINEL);
        return d;
    }

    static int maxError(int[] a, int[] b, int n) {
        int worst = 0;
        for (int i = 0; i < n; i++) worst = Math.max(worst, Math.abs(a[i] - b[i]));
        return worst;
    }

    public static void main(String[] args) throws Exception {
        Check.run("round trip in place", () -> {
            int h = 100, w = 70;
            int[] px = image(h, w, 65535, 1);
            codecPY c = compressor(px, h, w, 7);
            c.state = 33;
            Check.eq("compress", OK, c.compress());
            Check.eq("state unchanged", 33, c.state);
            byte[] stream = streamBytes(c, 0);

            codecPY d = decompressor(stream, stream.length, h * w + 16);
            d.state = 3;
            Check.eq("decompress", OK, d.decompress());
            Check.eq("height", h, d.height);
            Check.eq("width", w, d.width);
            Check.eq("state", 3 + 25, d.state);
            Check.eq("counter one word before the end", stream.length - 4, d.counter);
            Check.isTrue("max error " + maxError(px, d.dest, h * w), maxError(px, d.dest, h * w) <= 400);
            for (int i = h * w; i < d.dest.length; i++) Check.eq("untouched past the image", SENTINEL, d.dest[i]);
        });

        Check.run("stream written after counter", () -> {
            int h = 20, w = 24;
            int[] px = image(h, w, 4095, 2);
            codecPY c = compressor(px, h, w, 1);
            c.counter = 7;
            Check.eq("compress", OK, c.compress());
            for (int i = 0; i < 7; i++) Check.eq("pixel before counter", px[i], c.dest[i]);
            byte[] atZero = compress(px, h, w, 1);
            Check.eq("same stream from either start", atZero, streamBytes(c, 7));

            // Decoding from a byte offset: the stream after 5 bytes of something else.
            byte[] shifted = new byte[atZero.length + 5];
            System.arraycopy(atZero, 0, shifted, 5, atZero.length);
            codecPY d = decompressor(shifted, shifted.length, h * w);
            d.counter = 5;
            Check.eq("decompress at offset", OK, d.decompress());
            Check.eq("counter", 5 + atZero.length - 4, d.counter);
        });

        Check.run("nothing to decode", () -> {
            byte[] stream = compress(image(8, 8, 255, 3), 8, 8, 1);
            codecPY d = decompressor(stream, stream.length, 64);
            d.counter = -1;
            d.state = 12;
            d.height = 4;
            d.width = 5;
            Check.eq("decompress", EXHAUSTED, d.decompress());
            Check.eq("counter", -1, d.counter);
            Check.eq("state", 12, d.state);
            Check.eq("height", 4, d.height);
            Check.eq("width", 5, d.width);
            Check.eq("dest untouched", SENTINEL, d.dest[0]);
        });

        Check.run("cut streams", () -> {
            int h = 64, w = 48;
            int[] px = image(h, w, 65535, 4);
            byte[] stream = compress(px, h, w, 7);
            int[] cuts = {0, 5, 12, 16, stream.length / 8, stream.length / 3, stream.length / 2 + 1,
                          stream.length - 8, stream.length - 5, stream.length - 4, stream.length - 1};
            for (int cut : cuts) {
                byte[] part = Arrays.copyOf(stream, cut);
                codecPY d = decompressor(part, cut, h * w);
                d.state = 50;
                int rc = d.decompress();
                boolean whole = cut >= stream.length - 4;
                Check.eq("cut " + cut + " result", whole ? OK : EXHAUSTED, rc);
                Check.isTrue("cut " + cut + " counter " + d.counter, d.counter <= cut && d.counter % 4 == 0);
                Check.isTrue("cut " + cut + " state " + d.state, whole ? d.state == 75 : d.state >= 1 && d.state < 50);
                if (cut >= 12) Check.eq("cut " + cut + " height", h, d.height);
                else Check.eq("cut " + cut + " no pixels", SENTINEL, d.dest[0]);
            }
        });

        Check.run("refused calls write nothing", () -> {
            int h = 16, w = 16;
            int[] px = image(h, w, 4095, 5);
            List<Object[]> compressCases = new ArrayList<>();
            compressCases.add(new Object[] {"dest null", (Consumer<codecPY>) c -> c.dest = null, INVALID});
            compressCases.add(new Object[] {"dest shorter than the image", (Consumer<codecPY>) c -> c.dest = Arrays.copyOf(px, h * w - 1), INVALID});
            compressCases.add(new Object[] {"quantif 0", (Consumer<codecPY>) c -> c.quantif = 0, INVALID});
            compressCases.add(new Object[] {"counter past dest", (Consumer<codecPY>) c -> c.counter = h * w + 1, INVALID});
            compressCases.add(new Object[] {"counter negative", (Consumer<codecPY>) c -> c.counter = -4, INVALID});
            compressCases.add(new Object[] {"stream does not fit", (Consumer<codecPY>) c -> c.counter = h * w - 2, INVALID});
            compressCases.add(new Object[] {"width 0", (Consumer<codecPY>) c -> c.widthOrig = 0, INVALID});
            compressCases.add(new Object[] {"width 40000", (Consumer<codecPY>) c -> { c.widthOrig = 40000; c.heightOrig = 1; }, INVALID});
            compressCases.add(new Object[] {"pixel beyond 2^24", (Consumer<codecPY>) c -> c.dest[17] = (1 << 24) + 1, OUT_OF_RANGE});
            for (Object[] k : compressCases) {
                codecPY c = compressor(px, h, w, 3);
                @SuppressWarnings("unchecked") Consumer<codecPY> change = (Consumer<codecPY>) k[1];
                change.accept(c);
                int[] before = c.dest == null ? null : c.dest.clone();
                int counter = c.counter;
                Check.eq(k[0] + ": result", (long) (int) (Integer) k[2], c.compress());
                Check.eq(k[0] + ": dest unchanged", before, c.dest);
                Check.eq(k[0] + ": counter unchanged", counter, c.counter);
            }

            byte[] stream = compress(px, h, w, 3);
            List<Object[]> decompressCases = new ArrayList<>();
            decompressCases.add(new Object[] {"firstBuffer null", (Consumer<codecPY>) d -> d.firstBuffer = null});
            decompressCases.add(new Object[] {"sizeCircular past the array", (Consumer<codecPY>) d -> d.sizeCircular = stream.length + 1});
            decompressCases.add(new Object[] {"counter past the array", (Consumer<codecPY>) d -> d.counter = stream.length + 1});
            decompressCases.add(new Object[] {"counter below -1", (Consumer<codecPY>) d -> d.counter = -5});
            decompressCases.add(new Object[] {"dest null", (Consumer<codecPY>) d -> d.dest = null});
            decompressCases.add(new Object[] {"dest one pixel short", (Consumer<codecPY>) d -> { d.dest = new int[h * w - 1]; Arrays.fill(d.dest, SENTINEL); }});
            for (Object[] k : decompressCases) {
                codecPY d = decompressor(stream, stream.length, h * w);
                d.state = 6;
                @SuppressWarnings("unchecked") Consumer<codecPY> change = (Consumer<codecPY>) k[1];
                change.accept(d);
                Check.eq(k[0] + ": result", INVALID, d.decompress());
                Check.eq(k[0] + ": state", 6, d.state);
                if (d.dest != null) Check.eq(k[0] + ": dest untouched", SENTINEL, d.dest[0]);
            }
        });

        Check.run("header the encoder cannot write", () -> {
            byte[] stream = compress(image(8, 8, 255, 6), 8, 8, 1);
            byte[] bad = stream.clone();
            bad[5] |= 0x02;  // stream bit 49 (word 1, bit 17): the level count becomes 7
            codecPY d = decompressor(bad, bad.length, 64);
            d.height = 1;
            Check.eq("decompress", EXHAUSTED, d.decompress());
            Check.eq("state", 1, d.state);
            Check.eq("height unchanged", 1, d.height);
            Check.eq("no pixels", SENTINEL, d.dest[0]);
        });

        Check.run("eight threads give the serial streams", () -> {
            int jobs = 16;
            byte[][] serialStreams = new byte[jobs][];
            int[][] serialPixels = new int[jobs][];
            int[][] images = new int[jobs][];
            int[] hs = new int[jobs], ws = new int[jobs];
            for (int j = 0; j < jobs; j++) {
                hs[j] = 40 + 23 * j;
                ws[j] = 300 - 11 * j;
                images[j] = image(hs[j], ws[j], j % 2 == 0 ? 65535 : 4095, 100 + j);
                serialStreams[j] = compress(images[j], hs[j], ws[j], 1 + j);
                codecPY d = decompressor(serialStreams[j], serialStreams[j].length, hs[j] * ws[j]);
                Check.eq("serial decode " + j, OK, d.decompress());
                serialPixels[j] = d.dest;
            }
            ExecutorService pool = Executors.newFixedThreadPool(8);
            List<Future<Boolean>> results = new ArrayList<>();
            for (int round = 0; round < 3; round++) {
                for (int j0 = 0; j0 < jobs; j0++) {
                    final int j = j0;
                    results.add(pool.submit(() -> {
                        codecPY c = compressor(images[j], hs[j], ws[j], 1 + j);
                        if (c.compress() != OK) return false;
                        byte[] s = streamBytes(c, 0);
                        codecPY d = decompressor(s, s.length, hs[j] * ws[j]);
                        return d.decompress() == OK && Arrays.equals(s, serialStreams[j])
                            && Arrays.equals(d.dest, serialPixels[j]);
                    }));
                }
            }
            int same = 0;
            for (Future<Boolean> f : results) same += f.get() ? 1 : 0;
            pool.shutdown();
            Check.eq("jobs that matched the serial run", results.size(), same);
        });

        Check.finish();
    }
}
