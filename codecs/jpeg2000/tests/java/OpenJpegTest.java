import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Random;
import org.openJpeg.OpenJPEGJavaDecoder;
import org.openJpeg.OpenJPEGJavaEncoder;
import zvtest.Check;

/**
 * The JPEG 2000 bridge (libopjbridge.W64.so) through its Java peers. Codestreams are
 * checked against opj_decompress; signed codestreams come from opj_compress.
 */
public class OpenJpegTest {
    static Path dir;

    public static void main(String[] args) throws Exception {
        dir = Files.createTempDirectory("opjbridge");
        Check.run("lossless round trips, J2K and JP2, checked with opj_decompress", OpenJpegTest::roundTrips);
        Check.run("options refused and help", OpenJpegTest::refusals);
        Check.run("messages through logMessage and logError", OpenJpegTest::messages);
        Check.run("signed and unsigned clamping into the Java arrays", OpenJpegTest::clamping);
        Check.run("decoder failures", OpenJpegTest::decoderFailures);
        for (File f : dir.toFile().listFiles()) f.delete();
        dir.toFile().delete();
        Check.finish();
    }

    static OpenJPEGJavaEncoder encoder(int w, int h, int depth, Object pixels) {
        OpenJPEGJavaEncoder e = new OpenJPEGJavaEncoder();
        e.width = w;
        e.height = h;
        e.depth = depth;
        if (pixels instanceof byte[]) e.image8 = (byte[]) pixels;
        if (pixels instanceof short[]) e.image16 = (short[]) pixels;
        if (pixels instanceof int[]) e.image24 = (int[]) pixels;
        e.compressedStream = new byte[w * h * 4 + 4096];
        return e;
    }

    /** Samples of opj_decompress's PGX files for the codestream file, one array per component. */
    static int[][] opjDecompress(Path codestream, int components) throws Exception {
        Path out = dir.resolve("oracle.pgx");
        Process p = new ProcessBuilder("opj_decompress", "-i", codestream.toString(), "-o", out.toString())
                .redirectErrorStream(true).start();
        p.getInputStream().readAllBytes();
        if (p.waitFor() != 0) throw new AssertionError("opj_decompress failed on " + codestream);
        int[][] result = new int[components][];
        for (int k = 0; k < components; k++) result[k] = readPgx(dir.resolve("oracle_" + k + ".pgx"));
        return result;
    }

    static int[] readPgx(Path file) throws IOException {
        byte[] b = Files.readAllBytes(file);
        int eol = 0;
        while (b[eol] != '\n') eol++;
        String[] head = new String(b, 0, eol, "US-ASCII").split(" ");
        boolean signed = head[2].equals("-");
        int prec = Integer.parseInt(head[3]), w = Integer.parseInt(head[4]), h = Integer.parseInt(head[5]);
        int bytes = prec <= 8 ? 1 : prec <= 16 ? 2 : 4;
        int[] s = new int[w * h];
        for (int i = 0; i < s.length; i++) {
            int v = 0;
            for (int k = 0; k < bytes; k++) v = (v << 8) | (b[eol + 1 + i * bytes + k] & 0xff);
            if (signed && bytes < 4 && (v & (1 << (8 * bytes - 1))) != 0) v -= 1 << (8 * bytes);
            s[i] = v;
        }
        return s;
    }

    static void roundTrips() throws Exception {
        Random random = new Random(15);
        int w = 37, h = 29, n = w * h;
        for (int bits : new int[] {8, 12, 16, 24}) {
            int[][] expected = new int[bits == 24 ? 3 : 1][n];
            Object pixels;
            if (bits == 8) {
                byte[] b = new byte[n];
                for (int i = 0; i < n; i++) { b[i] = (byte) random.nextInt(256); expected[0][i] = b[i] & 0xff; }
                pixels = b;
            } else if (bits == 24) {
                int[] c = new int[n];
                for (int i = 0; i < n; i++) {
                    c[i] = random.nextInt(1 << 24);
                    for (int k = 0; k < 3; k++) expected[k][i] = (c[i] >> (8 * k)) & 0xff;
                }
                pixels = c;
            } else {
                short[] s = new short[n];
                for (int i = 0; i < n; i++) { s[i] = (short) random.nextInt(1 << bits); expected[0][i] = s[i] & 0xffff; }
                pixels = s;
            }
            int depth = bits == 12 ? 16 : bits;
            for (String format : new String[] {"j2k", "jp2"}) {
                String c = bits + "-bit " + format;
                Path file = dir.resolve("round." + format);
                OpenJPEGJavaEncoder e = encoder(w, h, depth, pixels);
                long length = e.internalEncodeImageToJ2K(new String[] {"-o", file.toString()});
                if (!Check.isTrue(c + ": encoded (" + e.errors + ")", length > 0)) continue;
                byte[] written = Files.readAllBytes(file);
                Check.eq(c + ": compressedStream holds the file's bytes", written, Arrays.copyOf(e.compressedStream, (int) length));
                Check.isTrue(c + ": compressedIndex holds a packed index", e.compressedIndex != null && e.compressedIndex[0] == 1);
                Check.eq(c + ": no errors", "[]", e.errors.toString());

                int[][] oracle = opjDecompress(file, expected.length);
                for (int k = 0; k < expected.length; k++) Check.eq(c + ": opj_decompress component " + k, expected[k], oracle[k]);

                OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
                d.image8 = new byte[n];
                d.image16 = new short[n];
                d.image24 = new int[n];
                String[] options = new String[0];
                if (format.equals("jp2")) options = new String[] {"-i", file.toString()};
                else d.compressedStream = Arrays.copyOf(e.compressedStream, (int) length);
                Check.eq(c + ": decoded", 1, d.internalDecodeJ2KtoImage(options));
                for (int i = 0; i < n; i++) {
                    int got = bits == 24 ? d.image24[i] : bits == 8 ? d.image8[i] & 0xff : d.image16[i] & 0xffff;
                    int want = bits == 24 ? expected[0][i] | expected[1][i] << 8 | expected[2][i] << 16 : expected[0][i];
                    if (!Check.eq(c + ": sample " + i, want, got)) break;
                }
            }
        }
    }

    static void refusals() {
        String[][] refused = {{"-h"}, {"-p", "RPC"}, {"-b", "64,128"}, {"-cinema2K", "30"}, {"-r", "20", "-q", "30"},
                              {"-s", "0,1"}, {"-t", "0,5"}, {"-d", "0,-3"}, {"-nope"}};
        for (String[] options : refused) {
            OpenJPEGJavaEncoder e = encoder(32, 32, 8, new byte[32 * 32]);
            byte[] before = e.compressedStream.clone();
            Check.eq(String.join(" ", options) + ": refused", -1, e.internalEncodeImageToJ2K(options));
            Check.eq(String.join(" ", options) + ": compressedStream untouched", before, e.compressedStream);
            Check.eq(String.join(" ", options) + ": compressedIndex untouched", null, e.compressedIndex);
        }
        OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
        Check.eq("decoder -h", -1, d.internalDecodeJ2KtoImage(new String[] {"-h"}));
        Check.eq("decoder -i x.jpc", -1, d.internalDecodeJ2KtoImage(new String[] {"-i", "x.jpc"}));
        OpenJPEGJavaEncoder e = encoder(32, 32, 8, new byte[32 * 32]);
        Check.eq("null options", -1, e.internalEncodeImageToJ2K(null));
        Check.isTrue("null options reported", e.errors.size() == 1 && e.errors.get(0).contains("options could not be read"));
        e = encoder(32, 32, 8, new byte[32 * 32]);
        Check.isTrue("accepted options", e.internalEncodeImageToJ2K(new String[] {"-r", "20,10,1", "-p", "RPCL", "-SOP", "-EPH", "-M", "3"}) > 0);
    }

    static void messages() {
        OpenJPEGJavaEncoder small = encoder(16, 16, 8, new byte[256]);
        Check.isTrue("a 16x16 image encodes", small.internalEncodeImageToJ2K(new String[0]) > 0);
        Check.isTrue("with a message on its resolutions", small.messages.size() > 0
                     && small.messages.get(0).contains("too small for 6 resolutions; encoding it with 5"));

        OpenJPEGJavaEncoder tight = encoder(32, 32, 8, new byte[32 * 32]);
        tight.compressedStream = new byte[20];
        Check.eq("short compressedStream", -1, tight.internalEncodeImageToJ2K(new String[0]));
        Check.isTrue("short compressedStream reported", tight.errors.size() == 1
                     && tight.errors.get(0).contains("\"compressedStream\" holds 20 bytes"));
        Check.eq("short compressedStream untouched", new byte[20], tight.compressedStream);

        OpenJPEGJavaEncoder refused = encoder(16, 16, 8, new byte[256]);
        Check.eq("explicit -n 6 on 16x16", -1, refused.internalEncodeImageToJ2K(new String[] {"-n", "6"}));
        Check.isTrue("the library's error reaches logError",
                     refused.errors.stream().anyMatch(t -> t.contains("Number of resolutions is too high")));

        OpenJPEGJavaEncoder throwing = encoder(16, 16, 8, new byte[256]);
        throwing.throwFromCallbacks = true;
        Check.isTrue("callbacks that throw do not stop the call", throwing.internalEncodeImageToJ2K(new String[0]) > 0);
        Check.isTrue("and were called", throwing.messages.size() > 0);
    }

    static byte[] opjCompress(int w, int h, int bits, boolean signed, byte[] raw) throws Exception {
        Path in = dir.resolve("in.raw"), out = dir.resolve("signed.j2k");
        Files.write(in, raw);
        Process p = new ProcessBuilder("opj_compress", "-i", in.toString(), "-o", out.toString(), "-n", "1",
                                       "-F", w + "," + h + ",1," + bits + "," + (signed ? "s" : "u"))
                .redirectErrorStream(true).start();
        p.getInputStream().readAllBytes();
        if (p.waitFor() != 0) throw new AssertionError("opj_compress failed");
        return Files.readAllBytes(out);
    }

    static void clamping() throws Exception {
        // Signed 8-bit samples -5, 100, -128, 127.
        byte[] s8 = opjCompress(4, 1, 8, true, new byte[] {-5, 100, -128, 127});
        int[][] modes8 = {{-1, -5, 100, -128, 127}, {0, 0, 100, 0, 127}, {1, -5, 100, -128, 127}};
        for (int[] m : modes8) {
            OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
            d.forceSignedOrUnsigned = m[0];
            d.compressedStream = s8;
            d.image8 = new byte[4];
            Check.eq("signed 8-bit mode " + m[0], 1, d.internalDecodeJ2KtoImage(new String[0]));
            Check.eq("signed 8-bit mode " + m[0] + " samples", new byte[] {(byte) m[1], (byte) m[2], (byte) m[3], (byte) m[4]}, d.image8);
        }
        // Unsigned 16-bit samples (raw is big-endian): 40000, 5, 65535, 32768.
        int[] u16 = {40000, 5, 65535, 32768};
        byte[] raw = new byte[8];
        for (int i = 0; i < 4; i++) { raw[2 * i] = (byte) (u16[i] >> 8); raw[2 * i + 1] = (byte) u16[i]; }
        byte[] c16 = opjCompress(4, 1, 16, false, raw);
        int[][] modes16 = {{-1, 40000, 5, 65535, 32768}, {0, 40000, 5, 65535, 32768}, {7, 32767, 5, 32767, 32767}};
        for (int[] m : modes16) {
            OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
            d.forceSignedOrUnsigned = m[0] | 0x10000;  // only the low 16 bits count
            d.compressedStream = c16;
            d.image16 = new short[4];
            Check.eq("unsigned 16-bit mode " + m[0], 1, d.internalDecodeJ2KtoImage(new String[0]));
            Check.eq("unsigned 16-bit mode " + m[0] + " samples",
                     new short[] {(short) m[1], (short) m[2], (short) m[3], (short) m[4]}, d.image16);
        }
    }

    static void decoderFailures() throws Exception {
        OpenJPEGJavaEncoder e = encoder(32, 32, 8, new byte[32 * 32]);
        Path jp2 = dir.resolve("f.jp2");
        Check.isTrue("a JP2 file", e.internalEncodeImageToJ2K(new String[] {"-o", jp2.toString()}) > 0);

        OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
        d.compressedStream = Files.readAllBytes(jp2);
        d.image8 = new byte[32 * 32];
        Check.eq("JP2 bytes in compressedStream: result", 1, d.internalDecodeJ2KtoImage(new String[0]));
        Check.isTrue("JP2 bytes in compressedStream: logError", d.errors.size() > 0);

        Path jpt = dir.resolve("f.jpt");
        Files.copy(jp2, jpt);
        d = new OpenJPEGJavaDecoder();
        d.image8 = new byte[32 * 32];
        Check.eq("JPT: result", 1, d.internalDecodeJ2KtoImage(new String[] {"-i", jpt.toString()}));
        Check.eq("JPT: logError", "[runDecoder(): JPT streams are not supported by this version of the JPEG 2000 library\n]",
                 d.errors.toString());

        d = new OpenJPEGJavaDecoder();
        Check.eq("no compressedStream: result", 1, d.internalDecodeJ2KtoImage(new String[0]));

        // A 64x64 codestream with 5 levels, one resolution skipped: 32 x 32 elements.
        byte[] pixels = new byte[64 * 64];
        Arrays.fill(pixels, (byte) 9);
        OpenJPEGJavaEncoder big = encoder(64, 64, 8, pixels);
        long length = big.internalEncodeImageToJ2K(new String[] {"-n", "6"});
        d = new OpenJPEGJavaDecoder();
        d.skippedResolutions = 1;
        d.compressedStream = Arrays.copyOf(big.compressedStream, (int) length);
        d.image8 = new byte[64 * 64];
        Check.eq("reduced: result", 1, d.internalDecodeJ2KtoImage(new String[] {"-x", "ignored"}));
        Check.eq("reduced: last of 32 x 32 filled", 9, d.image8[32 * 32 - 1]);
        Check.eq("reduced: rest untouched", 0, d.image8[32 * 32]);

        d = new OpenJPEGJavaDecoder();
        d.compressedStream = Arrays.copyOf(big.compressedStream, (int) length);
        d.image8 = new byte[100];
        Check.eq("short image8: result", 1, d.internalDecodeJ2KtoImage(new String[0]));
        Check.isTrue("short image8: reported", d.errors.size() == 1 && d.errors.get(0).contains("\"image8\" holds 100"));

        // The same stream with a forged size of 40000 x 40000 in one tile: refused
        // after the header, before the library allocates for it.
        byte[] forged = Arrays.copyOf(big.compressedStream, (int) length);
        for (int at : new int[] {8, 12, 24, 28}) {
            forged[at] = 0;
            forged[at + 1] = 0;
            forged[at + 2] = (byte) (40000 >> 8);
            forged[at + 3] = (byte) (40000 & 0xff);
        }
        d = new OpenJPEGJavaDecoder();
        d.compressedStream = forged;
        d.image8 = new byte[64 * 64];
        Check.eq("forged size: result", 1, d.internalDecodeJ2KtoImage(new String[0]));
        Check.eq("forged size: logError",
                 "[decodeImage(): \"image8\" holds 4096 elements; component 0 of the image has 1600000000 samples\n]",
                 d.errors.toString());
        Check.eq("forged size: untouched", new byte[64 * 64], d.image8);
    }
}
