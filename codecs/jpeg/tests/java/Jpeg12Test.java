import java.util.Arrays;
import zorvane.kx.image.codecJPEG12;
import zvtest.Check;

/** The 12-bit bridge (libZorvaneJPEG12.W64.so) through its Java peer. Argument: the fixture folder. */
public class Jpeg12Test {
    public static void main(String[] args) {
        JpegSupport.init(args);
        Check.run("wide samples are shifted on the way in, not in the caller's image", Jpeg12Test::wideSamples);
        Check.run("sizes, and a stream longer than twice the samples", Jpeg12Test::sizes);
        Check.run("the decoder's left shift", Jpeg12Test::leftShift);
        Check.run("lossless streams of 8, 12 and 16 bits", Jpeg12Test::lossless);
        Check.run("a failed compression", Jpeg12Test::failure);
        Check.finish();
    }

    static codecJPEG12 codec(int w, int h, int quality, short[] image) {
        codecJPEG12 j = new codecJPEG12();
        j.width = w;
        j.height = h;
        j.quality = quality;
        j.image = image;
        return j;
    }

    /** Compresses, checks the stream and that the caller's samples are untouched, and decodes it again. */
    static int[] roundTrip(String c, int w, int h, int quality, int[] samples, int rightShiftBefore, int expectedShift) {
        short[] image = JpegSupport.asShorts(samples);
        short[] copy = image.clone();
        codecJPEG12 j = codec(w, h, quality, image);
        j.rightShift = rightShiftBefore;
        if (!Check.isTrue(c + ": compress (" + j.errorMessage + ")", j.internalCompress())) return null;
        Check.eq(c + ": rightShift", expectedShift, j.rightShift);
        Check.eq(c + ": caller's image untouched", copy, j.image);
        Check.eq(c + ": no message", null, j.errorMessage);
        byte[] s = j.compressedStream;
        Check.isTrue(c + ": SOI first, EOI last", JpegSupport.startsAndEndsAsJpeg(s));
        Check.eq(c + ": 12-bit extended frame", Arrays.toString(new int[] {12, h, w, 1}),
                 Arrays.toString(JpegSupport.frame(s, 0xC1)));
        j.image = null;
        if (j.rightShift == rightShiftBefore && expectedShift == rightShiftBefore) j.rightShift = 0;
        if (!Check.isTrue(c + ": decompress (" + j.errorMessage + ")", j.internalDecompress())) return null;
        return JpegSupport.unsigned(j.image);
    }

    /** A ramp whose largest sample (the last) is `largest`, read as unsigned 16-bit. */
    static int[] rampUpTo(int w, int h, int largest) {
        int[] s = JpegSupport.pattern(w, h, 12, 0);
        for (int i = 0; i < s.length; i++) s[i] = (int) ((long) s[i] * largest / 4095);
        s[s.length - 1] = largest;
        return s;
    }

    static void wideSamples() {
        int[][] cases = {  // largest sample, shift (-1: none, "rightShift" keeps its value)
            {4095, -1}, {4096, 1}, {8191, 1}, {8192, 2}, {16383, 2}, {16384, 3}, {32767, 3}, {32768, 4}, {65535, 4},
        };
        int w = 16, h = 8, kept = 77;
        for (int[] k : cases) {
            int largest = k[0], shift = Math.max(k[1], 0);
            String c = "largest " + largest;
            int[] samples = rampUpTo(w, h, largest);
            int[] decoded = roundTrip(c, w, h, 100, samples, kept, k[1] < 0 ? kept : shift);
            if (decoded == null) continue;
            boolean lowBitsClear = true;
            for (int v : decoded) lowBitsClear &= (v & ((1 << shift) - 1)) == 0;
            Check.isTrue(c + ": low " + shift + " bits of the decoded samples clear", lowBitsClear);
            Check.isTrue(c + ": decoded close to the original",
                         JpegSupport.maxDifference(samples, decoded) <= (4 << shift));
        }
    }

    /** Tiny images, whose headers alone outgrow two bytes a sample, up to a size that fits them. */
    static void sizes() {
        int[][] cases = {{1, 1}, {2, 2}, {8, 1}, {1, 8}, {8, 16}, {64, 64}};
        for (int[] size : cases) {
            int w = size[0], h = size[1];
            int[] samples = JpegSupport.pattern(w, h, 12, 11);
            int[] decoded = roundTrip(w + "x" + h + " noise", w, h, 100, samples, 0, 0);
            if (decoded != null) {
                Check.isTrue(w + "x" + h + ": decoded close", JpegSupport.maxDifference(samples, decoded) <= 4);
            }
        }
        // The headers alone outgrow width x height x 2 bytes here.
        codecJPEG12 j = codec(8, 16, 100, JpegSupport.asShorts(JpegSupport.pattern(8, 16, 12, 11)));
        Check.isTrue("8x16 noise: compress", j.internalCompress());
        Check.isTrue("8x16 noise: stream beyond 2 bytes a sample (" + j.compressedStream.length + ")",
                     j.compressedStream.length > 8 * 16 * 2);
    }

    /** "rightShift" on decode: its low 8 bits, and a 16-bit sample shifted by 16 or more is 0. */
    static void leftShift() throws Exception {
        int[] raw = JpegSupport.rawSamples("lossless12.raw", 12);
        int[][] cases = {{0, 0}, {3, 3}, {256, 0}, {259, 3}, {15, 15}, {16, 16}, {255, 16}, {-1, 16}};
        for (int[] k : cases) {
            String c = "rightShift " + k[0];
            codecJPEG12 j = new codecJPEG12();
            j.compressedStream = JpegSupport.fixture("lossless12.jpg");
            j.rightShift = k[0];
            Check.isTrue(c + ": decompress", j.internalDecompress());
            int[] expected = new int[raw.length];
            for (int i = 0; i < raw.length; i++) expected[i] = k[1] >= 16 ? 0 : (raw[i] << k[1]) & 0xFFFF;
            Check.eq(c + ": samples", expected, JpegSupport.unsigned(j.image));
            Check.eq(c + ": rightShift kept", k[0], j.rightShift);
        }
    }

    static void lossless() throws Exception {
        Object[][] cases = {
            {8, 0, null},
            {12, 0, null},
            {16, 4, "Must downscale data from 16 bits to 12"},
        };
        for (Object[] k : cases) {
            int bits = (Integer) k[0], down = (Integer) k[1];
            String c = "lossless " + bits + " bits";
            int[] expected = JpegSupport.rawSamples("lossless" + bits + ".raw", bits);
            for (int i = 0; i < expected.length; i++) expected[i] >>= down;
            codecJPEG12 j = new codecJPEG12();
            j.compressedStream = JpegSupport.fixture("lossless" + bits + ".jpg");
            Check.isTrue(c + ": decompress (" + j.errorMessage + ")", j.internalDecompress());
            Check.eq(c + ": samples", expected, JpegSupport.unsigned(j.image));
            Check.eq(c + ": message", k[2], j.errorMessage);
        }
    }

    /** A failure after the shift was chosen leaves the caller's samples, "rightShift" and the old stream alone. */
    static void failure() {
        short[] image = new short[15];
        image[3] = (short) 65535;
        short[] copy = image.clone();
        byte[] previous = {1, 2, 3};
        codecJPEG12 j = codec(4, 4, 90, image);
        j.rightShift = 2;
        j.compressedStream = previous;
        Check.isTrue("short image: fails", !j.internalCompress());
        Check.eq("short image: message", "compress(): the image holds 15 samples, fewer than 4 x 4", j.errorMessage);
        Check.eq("short image: samples untouched", copy, j.image);
        Check.eq("short image: rightShift kept", 2, j.rightShift);
        Check.isTrue("short image: stream kept", j.compressedStream == previous);
    }
}
