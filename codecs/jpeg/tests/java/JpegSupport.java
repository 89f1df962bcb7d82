import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Random;

/** What the JPEG bridge drivers share: fixtures, test images, stream checks and djpeg. */
final class JpegSupport {
    private JpegSupport() {}

    static Path fixtures;

    static void init(String[] args) {
        if (args.length < 1) throw new IllegalArgumentException("usage: <driver> <fixture folder>");
        fixtures = Paths.get(args[0]);
    }

    static byte[] fixture(String name) throws IOException {
        return Files.readAllBytes(fixtures.resolve(name));
    }

    /** The samples of a raw fixture: one byte each (8 bits) or little-endian 16-bit. */
    static int[] rawSamples(String name, int bits) throws IOException {
        byte[] b = fixture(name);
        int n = bits == 8 ? b.length : b.length / 2;
        int[] s = new int[n];
        for (int i = 0; i < n; i++) {
            s[i] = bits == 8 ? (b[i] & 0xFF) : ((b[2 * i] & 0xFF) | (b[2 * i + 1] & 0xFF) << 8);
        }
        return s;
    }

    /** A test image of w x h samples below 2^bits: seeded noise, or a smooth ramp when seed is 0. */
    static int[] pattern(int w, int h, int bits, long seed) {
        int[] s = new int[w * h];
        int max = (1 << bits) - 1;
        Random r = new Random(seed);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                s[y * w + x] = seed != 0 ? r.nextInt(max + 1)
                        : (int) ((long) max * (x + y) / Math.max(1, w + h - 2));
            }
        }
        return s;
    }

    static byte[] asBytes(int[] s) {
        byte[] b = new byte[s.length];
        for (int i = 0; i < s.length; i++) b[i] = (byte) s[i];
        return b;
    }

    static short[] asShorts(int[] s) {
        short[] b = new short[s.length];
        for (int i = 0; i < s.length; i++) b[i] = (short) s[i];
        return b;
    }

    static int[] unsigned(byte[] b) {
        int[] s = new int[b.length];
        for (int i = 0; i < b.length; i++) s[i] = b[i] & 0xFF;
        return s;
    }

    static int[] unsigned(short[] b) {
        int[] s = new int[b.length];
        for (int i = 0; i < b.length; i++) s[i] = b[i] & 0xFFFF;
        return s;
    }

    static int maxDifference(int[] a, int[] b) {
        if (a.length != b.length) return Integer.MAX_VALUE;
        int d = 0;
        for (int i = 0; i < a.length; i++) d = Math.max(d, Math.abs(a[i] - b[i]));
        return d;
    }

    /** Offset of the first marker 0xFF code at a segment boundary, or -1; walks the segments after SOI. */
    static int findMarker(byte[] s, int code) {
        int i = 2;
        while (i + 4 <= s.length && (s[i] & 0xFF) == 0xFF) {
            int m = s[i + 1] & 0xFF;
            if (m == code) return i;
            if (m == 0xDA || m == 0xD9) return -1;  // scan data or end: no more headers
            i += 2 + ((s[i + 2] & 0xFF) << 8 | (s[i + 3] & 0xFF));
        }
        return -1;
    }

    /** Frame header fields: precision, height, width, components. */
    static int[] frame(byte[] s, int sof) {
        int at = findMarker(s, sof);
        if (at < 0) return null;
        return new int[] {s[at + 4] & 0xFF, (s[at + 5] & 0xFF) << 8 | (s[at + 6] & 0xFF),
                          (s[at + 7] & 0xFF) << 8 | (s[at + 8] & 0xFF), s[at + 9] & 0xFF};
    }

    static boolean startsAndEndsAsJpeg(byte[] s) {
        return s != null && s.length >= 4 && (s[0] & 0xFF) == 0xFF && (s[1] & 0xFF) == 0xD8
                && (s[s.length - 2] & 0xFF) == 0xFF && (s[s.length - 1] & 0xFF) == 0xD9;
    }

    /** Decodes a stream with djpeg into its samples (PGM or PPM), as an independent reference. */
    static int[] djpeg(byte[] stream) throws IOException, InterruptedException {
        Path in = Files.createTempFile("zvjpeg", ".jpg");
        try {
            Files.write(in, stream);
            ProcessBuilder pb = new ProcessBuilder("djpeg", "-pnm", in.toString());
            // The sanitizer runtime the JVM runs with is not for djpeg.
            pb.environment().remove("LD_PRELOAD");
            pb.environment().remove("ASAN_OPTIONS");
            pb.redirectError(ProcessBuilder.Redirect.DISCARD);
            Process p = pb.start();
            byte[] pnm;
            try (InputStream out = p.getInputStream()) {
                ByteArrayOutputStream all = new ByteArrayOutputStream();
                out.transferTo(all);
                pnm = all.toByteArray();
            }
            if (p.waitFor() != 0) throw new IOException("djpeg failed");
            return pnmSamples(pnm);
        } finally {
            Files.deleteIfExists(in);
        }
    }

    /** The samples of a binary PGM/PPM with maxval 255. */
    static int[] pnmSamples(byte[] pnm) throws IOException {
        int at = 0;
        int[] fields = new int[4];  // magic digit, width, height, maxval
        for (int f = 0; f < 4; f++) {
            while (Character.isWhitespace(pnm[at])) at++;
            if (f == 0) { at += 2; continue; }
            int v = 0;
            while (Character.isDigit(pnm[at])) v = v * 10 + (pnm[at++] - '0');
            fields[f] = v;
        }
        at++;  // the one whitespace byte before the samples
        int components = pnm[1] == '6' ? 3 : 1;
        int n = fields[1] * fields[2] * components;
        if (fields[3] != 255 || pnm.length - at != n) throw new IOException("unexpected PNM from djpeg");
        return unsigned(Arrays.copyOfRange(pnm, at, pnm.length));
    }
}
