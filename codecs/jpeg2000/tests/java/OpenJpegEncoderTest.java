import java.util.Arrays;
import java.util.Random;
import org.openJpeg.OpenJPEGJavaDecoder;
import org.openJpeg.OpenJPEGJavaEncoder;
import zvtest.Check;

/**
 * The encoder of the JPEG 2000 bridge through its Java peer: lossless colour of unequal
 * channel ranges, missing pixel arrays, and the index kept with the stream it describes.
 */
public class OpenJpegEncoderTest {
    public static void main(String[] args) throws Exception {
        Check.run("lossless colour with channels of different ranges", OpenJpegEncoderTest::colourRanges);
        Check.run("missing pixels refused", OpenJpegEncoderTest::missingPixels);
        Check.run("a failed call leaves compressedIndex alone", OpenJpegEncoderTest::indexOnlyOnSuccess);
        Check.finish();
    }

    static OpenJPEGJavaEncoder encoder(int w, int h, int depth) {
        OpenJPEGJavaEncoder e = new OpenJPEGJavaEncoder();
        e.width = w;
        e.height = h;
        e.depth = depth;
        e.compressedStream = new byte[w * h * 4 + 4096];
        return e;
    }

    static void colourRanges() {
        Random random = new Random(21);
        int[][] masks = {{0xff, 0x0f, 0x01}, {0x01, 0xff, 0x00}, {0x3f, 0x07, 0xff}, {0xff, 0xff, 0xff}};
        for (int round = 0; round < 8; round++) {
            int w = 17 + random.nextInt(40), h = 9 + random.nextInt(30);
            int[] m = masks[round % masks.length];
            for (String[] options : new String[][] {{}, {"-s", "2,2"}}) {
                String c = "round " + round + " " + w + "x" + h + " " + String.join(" ", options);
                OpenJPEGJavaEncoder e = encoder(w, h, 24);
                e.image24 = new int[w * h];
                for (int i = 0; i < w * h; i++) {
                    for (int k = 0; k < 3; k++) e.image24[i] |= (random.nextInt(256) & m[k]) << (8 * k);
                }
                long length = e.internalEncodeImageToJ2K(options);
                if (!Check.isTrue(c + ": encoded (" + e.errors + ")", length > 0)) continue;
                OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
                d.compressedStream = Arrays.copyOf(e.compressedStream, (int) length);
                d.image24 = new int[w * h];
                Check.eq(c + ": decoded", 1, d.internalDecodeJ2KtoImage(new String[0]));
                Check.eq(c + ": same pixels", e.image24, d.image24);
            }
        }
    }

    static void missingPixels() {
        Object[][] cases = {{8, null}, {8, new byte[99]}, {16, null}, {16, new short[50]}, {24, null}, {24, new int[1]}};
        for (Object[] c : cases) {
            int depth = (Integer) c[0];
            String name = "image" + depth;
            OpenJPEGJavaEncoder e = encoder(10, 10, depth);
            if (depth == 8) e.image8 = (byte[]) c[1];
            if (depth == 16) e.image16 = (short[]) c[1];
            if (depth == 24) e.image24 = (int[]) c[1];
            int held = c[1] == null ? 0 : java.lang.reflect.Array.getLength(c[1]);
            byte[] before = e.compressedStream.clone();
            String label = name + " of " + held;
            Check.eq(label + ": refused", -1L, e.internalEncodeImageToJ2K(new String[0]));
            Check.eq(label + ": logError names the field",
                     "[runEncoder(): \"" + name + "\" holds " + held + " samples; the image has 100\n]", e.errors.toString());
            Check.eq(label + ": compressedStream untouched", before, e.compressedStream);
            Check.eq(label + ": compressedIndex untouched", null, e.compressedIndex);
        }
    }

    static void indexOnlyOnSuccess() {
        byte[] kept = {42};
        OpenJPEGJavaEncoder tight = encoder(32, 32, 8);
        tight.image8 = new byte[32 * 32];
        tight.compressedStream = new byte[20];
        tight.compressedIndex = kept;
        Check.eq("short compressedStream: refused", -1L, tight.internalEncodeImageToJ2K(new String[0]));
        Check.isTrue("short compressedStream: compressedIndex is the one it held", tight.compressedIndex == kept);

        OpenJPEGJavaEncoder fits = encoder(32, 32, 8);
        fits.image8 = new byte[32 * 32];
        fits.compressedIndex = kept;
        Check.isTrue("a stream that fits: encoded", fits.internalEncodeImageToJ2K(new String[0]) > 0);
        Check.isTrue("a stream that fits: a new compressedIndex", fits.compressedIndex != kept && fits.compressedIndex[0] == 1);
    }
}
