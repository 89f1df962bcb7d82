import zorvane.kx.image.codecPY;
import zvtest.Check;

/** codecPY over a Java class that lacks some of its fields. */
public class MissingFieldsTest {
    public static void main(String[] args) {
        Check.run("compress without quantif is refused", () -> {
            codecPY c = new codecPY();
            c.dest = new int[64];
            c.heightOrig = 8;
            c.widthOrig = 8;
            int[] before = c.dest.clone();
            Check.eq("result", 2, c.compress());  // quantif reads as 0
            Check.eq("dest unchanged", before, c.dest);
            Check.eq("counter", 0, c.counter);
        });
        Check.run("decompress without state and height still decodes", () -> {
            // A 1 x 1 image of 0, as four words.
            byte[] stream = {0, 0, 0, 0, 0, 0x0D, (byte) 0x82, 0, 0, 0, 0, 8, 0, 0, 0, 0};
            codecPY d = new codecPY();
            d.firstBuffer = stream;
            d.sizeCircular = stream.length;
            d.dest = new int[] {77};
            Check.eq("result", 0, d.decompress());
            Check.eq("pixel", 0, d.dest[0]);
            Check.eq("width", 1, d.width);
            Check.eq("counter", 12, d.counter);
        });
        Check.finish();
    }
}
