import java.util.Arrays;
import zorvane.kx.image.codecJPEG8;
import zvtest.Check;

/**
 * What the JVM refuses: a field the peer lacks, and an image array larger than the heap
 * (run with -Xmx32m). Each call returns false with a message and leaves no exception pending.
 * Argument: the fixture folder.
 */
public class JpegLimitsTest {
    public static void main(String[] args) {
        JpegSupport.init(args);
        Check.run("missing field", () -> {
            codecJPEG8 j = new codecJPEG8();
            j.width = 2;
            j.height = 2;
            j.image = new byte[4];
            Check.isTrue("compress fails", !j.internalCompress());
            Check.eq("message", "internalCompress(): the object has no field \"quality\" of type I", j.errorMessage);
            Check.eq("no stream", null, j.compressedStream);
        });
        Check.run("image beyond the heap", () -> {
            // A lossless header that claims 65500 x 16000 samples.
            byte[] s = JpegSupport.fixture("lossless8.jpg");
            int at = JpegSupport.findMarker(s, 0xC3);
            s[at + 5] = (byte) (16000 >> 8);
            s[at + 6] = (byte) 16000;
            s[at + 7] = (byte) (65500 >> 8);
            s[at + 8] = (byte) 65500;
            codecJPEG8 j = new codecJPEG8();
            byte[] before = {5};
            j.image = before;
            j.compressedStream = s;
            Check.isTrue("decompress fails", !j.internalDecompress());
            Check.eq("message", "internalDecompress(): no memory for an image of 1048000000 samples", j.errorMessage);
            Check.isTrue("image kept", j.image == before);
            // The JVM is still usable.
            byte[] small = new byte[1 << 20];
            Arrays.fill(small, (byte) 1);
            Check.eq("allocation after", 1, small[12345]);
        });
        Check.finish();
    }
}
