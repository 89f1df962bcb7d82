import java.util.Arrays;
import zorvane.kx.image.codecJPEG12;
import zorvane.kx.image.codecJPEG8;

/** Compresses and decompresses a generated image with each bridge and shows what a bad stream reports. */
public class JpegDemo {
    static final int W = 256, H = 192;

    /** Concentric rings over a ramp, scaled to 0..max. */
    static int sample(int x, int y, int max) {
        double r = Math.hypot(x - W / 2.0, y - H / 2.0);
        double v = 0.5 + 0.35 * Math.cos(r / 6.0) * Math.exp(-r / 120.0) + 0.15 * (x - W / 2.0) / W;
        return (int) Math.round(Math.max(0, Math.min(1, v)) * max);
    }

    public static void main(String[] args) {
        codecJPEG8 a = new codecJPEG8();
        a.width = W;
        a.height = H;
        a.quality = 90;
        a.image = new byte[W * H];
        for (int i = 0; i < W * H; i++) a.image[i] = (byte) sample(i % W, i / W, 255);
        byte[] original8 = a.image.clone();
        boolean ok = a.internalCompress();
        System.out.printf("8-bit  %dx%d, quality %d: compress %s, %d bytes of samples -> %d bytes of stream%n",
                          W, H, a.quality, ok, original8.length, a.compressedStream.length);
        a.image = null;
        ok = a.internalDecompress();
        int err = 0;
        for (int i = 0; i < W * H; i++) err = Math.max(err, Math.abs((a.image[i] & 0xFF) - (original8[i] & 0xFF)));
        System.out.printf("8-bit  decompress %s: %d samples back, largest error %d%n", ok, a.image.length, err);

        codecJPEG12 b = new codecJPEG12();
        b.width = W;
        b.height = H;
        b.quality = 90;
        b.image = new short[W * H];
        for (int i = 0; i < W * H; i++) b.image[i] = (short) sample(i % W, i / W, 16383);  // 14-bit data
        short[] original12 = b.image.clone();
        ok = b.internalCompress();
        System.out.printf("12-bit %dx%d, 14-bit samples, quality %d: compress %s, %d bytes of samples -> %d bytes"
                          + " of stream, rightShift %d, caller's samples %s%n",
                          W, H, b.quality, ok, original12.length * 2, b.compressedStream.length, b.rightShift,
                          Arrays.equals(original12, b.image) ? "unchanged" : "CHANGED");
        b.image = null;
        ok = b.internalDecompress();
        err = 0;
        for (int i = 0; i < W * H; i++) err = Math.max(err, Math.abs((b.image[i] & 0xFFFF) - (original12[i] & 0xFFFF)));
        System.out.printf("12-bit decompress %s: %d samples back, largest error %d (of 16383)%n", ok, b.image.length, err);

        codecJPEG8 c = new codecJPEG8();
        c.compressedStream = b.compressedStream;
        ok = c.internalDecompress();
        System.out.printf("the 12-bit stream given to the 8-bit bridge: decompress %s, \"%s\"%n", ok, c.errorMessage);

        codecJPEG8 d = new codecJPEG8();
        d.compressedStream = Arrays.copyOf(a.compressedStream, a.compressedStream.length / 3);
        ok = d.internalDecompress();
        int rows = 0;
        while (rows < H && d.image != null && !Arrays.equals(d.image, rows * W, rows * W + W, new byte[W], 0, W)) rows++;
        System.out.printf("the 8-bit stream cut to a third: decompress %s, \"%s\", %d of %d rows decoded%n",
                          ok, d.errorMessage, rows, H);
    }
}
