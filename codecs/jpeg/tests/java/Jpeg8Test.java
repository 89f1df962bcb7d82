import static java.util.Arrays.copyOf;
import static java.util.Arrays.copyOfRange;

import java.util.Arrays;
import zorvane.kx.image.codecJPEG8;
import zvtest.Check;

/** The 8-bit bridge (libZorvaneJPEG.W64.so) through its Java peer. Argument: the fixture folder. */
public class Jpeg8Test {
    public static void main(String[] args) {
        JpegSupport.init(args);
        Check.run("compressed streams decode as djpeg decodes them", Jpeg8Test::roundTrips);
        Check.run("lossless streams of 8, 12 and 16 bits", Jpeg8Test::lossless);
        Check.run("colour stream", Jpeg8Test::colour);
        Check.run("compression failures", Jpeg8Test::compressFailures);
        Check.run("decompression failures", Jpeg8Test::decompressFailures);
        Check.finish();
    }

    static codecJPEG8 codec(int w, int h, int quality, byte[] image) {
        codecJPEG8 j = new codecJPEG8();
        j.width = w;
        j.height = h;
        j.quality = quality;
        j.image = image;
        return j;
    }

    static byte[] compress(int w, int h, int quality, int[] samples) {
        codecJPEG8 j = codec(w, h, quality, JpegSupport.asBytes(samples));
        if (!j.internalCompress()) throw new AssertionError("compress failed: " + j.errorMessage);
        return j.compressedStream;
    }

    /**
     * Sizes from one pixel up; a ramp and noise; two qualities. The streams of the small
     * images are mostly headers, many times width x height bytes (4x32 noise: 709 bytes).
     */
    static void roundTrips() throws Exception {
        int[][] sizes = {{1, 1}, {2, 2}, {8, 1}, {1, 8}, {4, 32}, {17, 9}, {64, 48}};
        for (int[] size : sizes) {
            for (long seed : new long[] {0, 7}) {
                for (int quality : new int[] {100, 50}) {
                    int w = size[0], h = size[1];
                    String c = w + "x" + h + (seed == 0 ? " ramp" : " noise") + " q" + quality;
                    int[] samples = JpegSupport.pattern(w, h, 8, seed);
                    byte[] image = JpegSupport.asBytes(samples);
                    byte[] copy = image.clone();
                    codecJPEG8 j = codec(w, h, quality, image);
                    if (!Check.isTrue(c + ": compress (" + j.errorMessage + ")", j.internalCompress())) continue;
                    byte[] s = j.compressedStream;
                    Check.isTrue(c + ": SOI first, EOI last", JpegSupport.startsAndEndsAsJpeg(s));
                    Check.eq(c + ": baseline frame", Arrays.toString(new int[] {8, h, w, 1}),
                             Arrays.toString(JpegSupport.frame(s, 0xC0)));
                    Check.isTrue(c + ": tables written", JpegSupport.findMarker(s, 0xDB) > 0
                                 && JpegSupport.findMarker(s, 0xC4) > 0);
                    Check.eq(c + ": caller's image untouched", copy, j.image);
                    Check.eq(c + ": no message", null, j.errorMessage);

                    int[] reference = JpegSupport.djpeg(s);
                    j.image = null;
                    Check.isTrue(c + ": decompress", j.internalDecompress());
                    Check.eq(c + ": same samples as djpeg", reference, JpegSupport.unsigned(j.image));
                    if (quality == 100) {
                        Check.isTrue(c + ": close to the original", JpegSupport.maxDifference(samples, reference) <= 3);
                    }
                }
            }
        }
    }

    /** Lossless streams made by dcmtk: exact at 8 bits, right-shifted to 8 bits with the library's warning above. */
    static void lossless() throws Exception {
        Object[][] cases = {
            {8, null},
            {12, "Must downscale data from 12 bits to 8"},
            {16, "Must downscale data from 16 bits to 8"},
        };
        for (Object[] k : cases) {
            int bits = (Integer) k[0];
            String c = "lossless " + bits + " bits";
            int[] expected = JpegSupport.rawSamples("lossless" + bits + ".raw", bits);
            for (int i = 0; i < expected.length; i++) expected[i] >>= bits - 8;
            codecJPEG8 j = new codecJPEG8();
            j.compressedStream = JpegSupport.fixture("lossless" + bits + ".jpg");
            Check.isTrue(c + ": decompress (" + j.errorMessage + ")", j.internalDecompress());
            Check.eq(c + ": samples", expected, JpegSupport.unsigned(j.image));
            Check.eq(c + ": message", k[1], j.errorMessage);
        }
    }

    /** Three components per pixel side by side, rows top first, as djpeg gives them. */
    static void colour() throws Exception {
        byte[] stream = JpegSupport.fixture("colour.jpg");
        codecJPEG8 j = new codecJPEG8();
        j.compressedStream = stream;
        Check.isTrue("colour: decompress", j.internalDecompress());
        Check.eq("colour: 9 x 5 x 3 samples", 9 * 5 * 3, j.image.length);
        Check.eq("colour: same samples as djpeg", JpegSupport.djpeg(stream), JpegSupport.unsigned(j.image));
        int[] original = JpegSupport.pnmSamples(JpegSupport.fixture("colour.ppm"));
        Check.isTrue("colour: close to the original", JpegSupport.maxDifference(original, JpegSupport.unsigned(j.image)) <= 24);
    }

    static void compressFailures() {
        Object[][] cases = {  // name, width, height, image, message
            {"width 0", 0, 4, new byte[16], "Empty JPEG image (DNL not supported)"},
            {"negative height", 4, -1, new byte[16], "Maximum supported image dimension is 65500 pixels"},
            {"too wide", 65501, 1, new byte[65501], "Maximum supported image dimension is 65500 pixels"},
            {"image too short", 4, 4, new byte[15], "compress(): the image holds 15 samples, fewer than 4 x 4"},
            {"no image", 4, 4, null, "internalCompress(): \"image\" is null"},
        };
        byte[] previous = {1, 2, 3};
        for (Object[] k : cases) {
            String c = (String) k[0];
            byte[] image = (byte[]) k[3];
            byte[] copy = image == null ? null : image.clone();
            codecJPEG8 j = codec((Integer) k[1], (Integer) k[2], 75, image);
            j.compressedStream = previous;
            Check.isTrue(c + ": fails", !j.internalCompress());
            Check.eq(c + ": message", k[4], j.errorMessage);
            Check.isTrue(c + ": stream kept", j.compressedStream == previous);
            Check.eq(c + ": image untouched", copy, j.image);
        }
        // A message stays until another replaces it.
        codecJPEG8 j = codec(4, 4, 75, new byte[15]);
        j.internalCompress();
        j.image = new byte[16];
        Check.isTrue("after a failure: compress", j.internalCompress());
        Check.eq("after a failure: message kept", "compress(): the image holds 15 samples, fewer than 4 x 4", j.errorMessage);
    }

    static byte[] withSize(byte[] stream, int sof, int w, int h) {
        byte[] s = stream.clone();
        int at = JpegSupport.findMarker(s, sof);
        s[at + 5] = (byte) (h >> 8);
        s[at + 6] = (byte) h;
        s[at + 7] = (byte) (w >> 8);
        s[at + 8] = (byte) w;
        return s;
    }

    static void decompressFailures() throws Exception {
        int w = 64, h = 48;
        int[] samples = JpegSupport.pattern(w, h, 8, 3);
        byte[] good = compress(w, h, 90, samples);
        byte[] colour = JpegSupport.fixture("colour.jpg");
        Object[][] unchanged = {  // name, stream, message; "image" must stay as it was
            {"not a JPEG", "hello, world".getBytes(), "Not a JPEG file: starts with 0x68 0x65"},
            {"empty stream", new byte[0], "Empty input file"},
            {"header cut short", copyOf(good, 40), "Premature end of input file"},
            {"no stream", null, "internalDecompress(): \"compressedStream\" is null"},
            {"65500 x 65500 grey", withSize(good, 0xC0, 65500, 65500),
             "internalDecompress(): an image of 4290250000 samples does not fit a Java array"},
            {"65500 x 65500 colour", withSize(colour, 0xC0, 65500, 65500),
             "internalDecompress(): an image of 12870750000 samples does not fit a Java array"},
        };
        for (Object[] k : unchanged) {
            String c = (String) k[0];
            codecJPEG8 j = new codecJPEG8();
            byte[] before = {9, 9};
            j.image = before;
            j.compressedStream = (byte[]) k[1];
            Check.isTrue(c + ": fails", !j.internalDecompress());
            Check.eq(c + ": message", k[2], j.errorMessage);
            Check.isTrue(c + ": image kept", j.image == before);
        }

        // Cut inside the entropy-coded data: the rows decoded so far reach Java, the rest stays zero.
        codecJPEG8 full = new codecJPEG8();
        full.compressedStream = good;
        Check.isTrue("whole stream: decompress", full.internalDecompress());
        codecJPEG8 j = new codecJPEG8();
        j.compressedStream = copyOf(good, good.length / 2);
        Check.isTrue("data cut short: fails", !j.internalDecompress());
        Check.eq("data cut short: message", "Premature end of input file", j.errorMessage);
        Check.isTrue("data cut short: image made", j.image != null && j.image.length == w * h);
        if (j.image != null && j.image.length == w * h) {
            Check.eq("data cut short: first rows decoded", copyOf(full.image, 8 * w), copyOf(j.image, 8 * w));
            Check.eq("data cut short: last row empty", new byte[w], copyOfRange(j.image, (h - 1) * w, h * w));
        }
    }
}
