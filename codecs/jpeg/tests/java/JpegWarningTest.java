import java.util.Arrays;
import zorvane.kx.image.codecJPEG12;
import zorvane.kx.image.codecJPEG8;
import zvtest.Check;

/**
 * A warning the library gives while rows are decoded into the new image (a stream whose entropy-coded
 * data ends early but whose end marker is there): the call completes, the warning reaches "errorMessage",
 * and nothing crosses the boundary while the image is held (-Xcheck:jni would report it).
 */
public class JpegWarningTest {
    static final String WARNING = "Corrupt JPEG data: premature end of data segment";

    /** The stream with its entropy-coded data cut to half, closed by an end marker. */
    static byte[] cutWithEnd(byte[] s) {
        byte[] cut = Arrays.copyOf(s, s.length / 2 + 2);
        cut[cut.length - 2] = (byte) 0xFF;
        cut[cut.length - 1] = (byte) 0xD9;
        return cut;
    }

    public static void main(String[] args) {
        int w = 64, h = 48;
        int[] samples8 = JpegSupport.pattern(w, h, 8, 5);
        int[] samples12 = JpegSupport.pattern(w, h, 12, 5);
        Check.run("8-bit", () -> {
            codecJPEG8 j = new codecJPEG8();
            j.width = w;
            j.height = h;
            j.quality = 90;
            j.image = JpegSupport.asBytes(samples8);
            Check.isTrue("compress", j.internalCompress());
            codecJPEG8 d = new codecJPEG8();
            d.compressedStream = cutWithEnd(j.compressedStream);
            Check.isTrue("decompress completes", d.internalDecompress());
            Check.eq("warning", WARNING, d.errorMessage);
            Check.eq("whole image", w * h, d.image == null ? -1 : d.image.length);
        });
        Check.run("12-bit, shifted", () -> {
            codecJPEG12 j = new codecJPEG12();
            j.width = w;
            j.height = h;
            j.quality = 90;
            j.image = JpegSupport.asShorts(samples12);
            Check.isTrue("compress", j.internalCompress());
            codecJPEG12 d = new codecJPEG12();
            d.compressedStream = cutWithEnd(j.compressedStream);
            d.rightShift = 2;
            Check.isTrue("decompress completes", d.internalDecompress());
            Check.eq("warning", WARNING, d.errorMessage);
            Check.eq("whole image", w * h, d.image == null ? -1 : d.image.length);
            boolean shifted = true;
            for (short s : d.image) shifted &= (s & 3) == 0;
            Check.isTrue("the whole decode is shifted", shifted);
        });
        Check.finish();
    }
}
