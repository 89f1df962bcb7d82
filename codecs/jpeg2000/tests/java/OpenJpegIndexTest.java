import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Random;
import org.openJpeg.OpenJPEGJavaEncoder;
import zvtest.Check;

/**
 * The packed codestream index in "compressedIndex" and the -x text index, checked
 * against the codestream in "compressedStream": SOP markers and their numbers at
 * every packet start, contiguous packets, tiles and headers where the markers are.
 */
public class OpenJpegIndexTest {
    static Path dir;

    public static void main(String[] args) throws Exception {
        dir = Files.createTempDirectory("opjindex");
        Check.run("packed index of four tiles in every progression", OpenJpegIndexTest::packedIndex);
        Check.run("text index file, and a file that does not open", OpenJpegIndexTest::textIndex);
        for (File f : dir.toFile().listFiles()) f.delete();
        dir.toFile().delete();
        Check.finish();
    }

    static int intAt(byte[] b, int k) {
        int at = 1 + 4 * k;
        return (b[at] & 0xff) | (b[at + 1] & 0xff) << 8 | (b[at + 2] & 0xff) << 16 | (b[at + 3] & 0xff) << 24;
    }

    static int u16(byte[] b, int at) { return (b[at] & 0xff) << 8 | (b[at + 1] & 0xff); }

    static OpenJPEGJavaEncoder encoder() {
        OpenJPEGJavaEncoder e = new OpenJPEGJavaEncoder();
        e.width = 64;
        e.height = 48;
        e.depth = 8;
        e.image8 = new byte[64 * 48];
        Random random = new Random(16);
        for (int i = 0; i < e.image8.length; i++) e.image8[i] = (byte) ((i % 64) * 3 + random.nextInt(8));
        e.compressedStream = new byte[64 * 48 * 4];
        return e;
    }

    static void packedIndex() {
        String[] orders = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};
        for (int order = 0; order < orders.length; order++) {
            String c = orders[order];
            OpenJPEGJavaEncoder e = encoder();
            long length = e.internalEncodeImageToJ2K(new String[] {"-SOP", "-EPH", "-p", c, "-t", "32,24", "-n", "3"});
            if (!Check.isTrue(c + ": encoded " + e.errors, length > 0)) continue;
            byte[] s = e.compressedStream;
            byte[] x = e.compressedIndex;
            // 4 tiles of 3 resolutions, one precinct, component and layer each:
            // S = 4 x (4 x (8 x 3 + 4) + 4) + 57 = 521, the array one more.
            if (!Check.eq(c + ": index length", 522, x == null ? -1 : x.length)) continue;
            Check.eq(c + ": leading byte", 1, x[0]);
            Check.eq(c + ": closing byte", 0, x[521]);
            int[] head = {64, 48, order, 32, 24, 2, 2, 1, 1, 2, 32768, 32768, 32768, 32768, 32768, 32768};
            for (int k = 0; k < head.length; k++) Check.eq(c + ": integer " + k, head[k], intAt(x, k));
            int mainEnd = intAt(x, 16);
            Check.eq(c + ": SOT after the main header", 0xff90, u16(s, mainEnd + 1));
            Check.eq(c + ": codestream size", length, intAt(x, 17));
            int record = 34;
            for (int t = 0; t < 4; t++) {
                int start = intAt(x, 19 + 4 * t), endHeader = intAt(x, 20 + 4 * t), end = intAt(x, 21 + 4 * t);
                Check.eq(c + ": tile number " + t, t, intAt(x, 18 + 4 * t));
                Check.eq(c + ": SOT of tile " + t, 0xff90, u16(s, start));
                Check.eq(c + ": SOD of tile " + t, 0xff93, u16(s, endHeader - 1));
                int next = endHeader + 1;
                for (int n = 0; n < 3; n++, record += 8) {
                    String p = c + ": tile " + t + " packet " + n;
                    Check.eq(p + ": number", n, intAt(x, record));
                    Check.eq(p + ": tile", t, intAt(x, record + 1));
                    int pStart = intAt(x, record + 6), pEnd = intAt(x, record + 7);
                    Check.eq(p + ": contiguous", next, pStart);
                    Check.eq(p + ": SOP", 0xff91, u16(s, pStart));
                    Check.eq(p + ": SOP number", n, u16(s, pStart + 4));
                    next = pEnd + 1;
                }
                Check.eq(c + ": tile " + t + " ends with its last packet", end, next - 1);
            }
        }
    }

    static void textIndex() throws Exception {
        Path file = dir.resolve("index.idx");
        OpenJPEGJavaEncoder e = encoder();
        long length = e.internalEncodeImageToJ2K(new String[] {"-t", "32,24", "-n", "3", "-x", file.toString()});
        Check.isTrue("encoded", length > 0);
        List<String> lines = Files.readAllLines(file);
        Check.eq("image size line", "64 48", lines.get(0));
        Check.eq("codestream size line", String.valueOf(length), lines.get(10));
        Check.isTrue("tile table", lines.contains("INFO ON TILES") && lines.contains("TILE 3 DETAILS"));
        Check.isTrue("no distortion column", !String.join("\n", lines).contains("disto"));

        OpenJPEGJavaEncoder f = encoder();
        Path missing = dir.resolve("no-such-folder").resolve("index.idx");
        long again = f.internalEncodeImageToJ2K(new String[] {"-t", "32,24", "-n", "3", "-x", missing.toString()});
        Check.eq("the encoding goes on without its text index", length, again);
        Check.isTrue("packed index still stored", f.compressedIndex != null && f.compressedIndex[0] == 1);
        Check.isTrue("no file", !Files.exists(missing));
    }
}
