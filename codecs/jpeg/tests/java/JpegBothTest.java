import java.util.Arrays;
import zorvane.kx.image.codecJPEG12;
import zorvane.kx.image.codecJPEG8;
import zvtest.Check;

/** Both bridges loaded into one JVM and used in turn; each refuses the other's lossy streams. */
public class JpegBothTest {
    public static void main(String[] args) {
        Check.run("alternating calls", JpegBothTest::alternating);
        Check.run("lossy streams of the other precision", JpegBothTest::otherPrecision);
        Check.finish();
    }

    static codecJPEG8 eight(int w, int h) {
        codecJPEG8 j = new codecJPEG8();
        j.width = w;
        j.height = h;
        j.quality = 85;
        j.image = JpegSupport.asBytes(JpegSupport.pattern(w, h, 8, 5));
        return j;
    }

    static codecJPEG12 twelve(int w, int h) {
        codecJPEG12 j = new codecJPEG12();
        j.width = w;
        j.height = h;
        j.quality = 85;
        j.image = JpegSupport.asShorts(JpegSupport.pattern(w, h, 12, 5));
        return j;
    }

    static void alternating() {
        byte[] stream8 = null, image8 = null, stream12 = null;
        short[] image12 = null;
        for (int round = 0; round < 3; round++) {
            String c = "round " + round;
            codecJPEG8 a = eight(23, 11);
            codecJPEG12 b = twelve(23, 11);
            Check.isTrue(c + ": 8-bit compress", a.internalCompress());
            Check.isTrue(c + ": 12-bit compress", b.internalCompress());
            a.image = null;
            b.image = null;
            Check.isTrue(c + ": 8-bit decompress", a.internalDecompress());
            Check.isTrue(c + ": 12-bit decompress", b.internalDecompress());
            if (round == 0) {
                stream8 = a.compressedStream;
                image8 = a.image;
                stream12 = b.compressedStream;
                image12 = b.image;
                Check.eq("8-bit frame", "[8, 11, 23, 1]", Arrays.toString(JpegSupport.frame(stream8, 0xC0)));
                Check.eq("12-bit frame", "[12, 11, 23, 1]", Arrays.toString(JpegSupport.frame(stream12, 0xC1)));
            } else {
                Check.eq(c + ": same 8-bit stream", stream8, a.compressedStream);
                Check.eq(c + ": same 8-bit image", image8, a.image);
                Check.eq(c + ": same 12-bit stream", stream12, b.compressedStream);
                Check.eq(c + ": same 12-bit image", image12, b.image);
            }
        }
    }

    static void otherPrecision() {
        codecJPEG12 b = twelve(9, 9);
        Check.isTrue("12-bit stream made", b.internalCompress());
        codecJPEG8 a = new codecJPEG8();
        byte[] before8 = {7};
        a.image = before8;
        a.compressedStream = b.compressedStream;
        Check.isTrue("12-bit lossy into the 8-bit library: fails", !a.internalDecompress());
        Check.eq("12-bit lossy into the 8-bit library: message", "Unsupported JPEG data precision 12", a.errorMessage);
        Check.isTrue("12-bit lossy into the 8-bit library: image kept", a.image == before8);

        codecJPEG8 c = eight(9, 9);
        Check.isTrue("8-bit stream made", c.internalCompress());
        codecJPEG12 d = new codecJPEG12();
        short[] before12 = {7};
        d.image = before12;
        d.compressedStream = c.compressedStream;
        Check.isTrue("8-bit lossy into the 12-bit library: fails", !d.internalDecompress());
        Check.eq("8-bit lossy into the 12-bit library: message", "Unsupported JPEG data precision 8", d.errorMessage);
        Check.isTrue("8-bit lossy into the 12-bit library: image kept", d.image == before12);
    }
}
