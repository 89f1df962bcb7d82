import java.io.File;
import org.openJpeg.OpenJPEGJavaDecoder;
import org.openJpeg.OpenJPEGJavaEncoder;

/** Encodes and decodes generated images through the JPEG 2000 bridge and shows what it reports. */
public class J2kDemo {
    static final int W = 256, H = 192;

    static int sample(int x, int y, int max) {
        double r = Math.hypot(x - W / 2.0, y - H / 2.0);
        double v = 0.5 + 0.35 * Math.cos(r / 6.0) * Math.exp(-r / 120.0) + 0.15 * (x - W / 2.0) / W;
        return (int) Math.round(Math.max(0, Math.min(1, v)) * max);
    }

    public static void main(String[] args) {
        String dir = args[0];
        short[] gray = new short[W * H];
        for (int i = 0; i < W * H; i++) gray[i] = (short) sample(i % W, i / W, 4095);
        for (String[] options : new String[][] {{}, {"-r", "20"}}) {
            OpenJPEGJavaEncoder e = new OpenJPEGJavaEncoder();
            e.width = W;
            e.height = H;
            e.depth = 16;
            e.image16 = gray;
            e.compressedStream = new byte[W * H * 2];
            long n = e.internalEncodeImageToJ2K(options);
            OpenJPEGJavaDecoder d = new OpenJPEGJavaDecoder();
            d.compressedStream = java.util.Arrays.copyOf(e.compressedStream, (int) n);
            d.image16 = new short[W * H];
            d.internalDecodeJ2KtoImage(new String[0]);
            int err = 0;
            for (int i = 0; i < W * H; i++) err = Math.max(err, Math.abs(d.image16[i] - gray[i]));
            System.out.printf("12-bit %dx%d %s: %d bytes of samples -> %d bytes of codestream, largest error %d%n",
                              W, H, options.length == 0 ? "lossless" : "at 20:1", W * H * 2, n, err);
        }

        OpenJPEGJavaEncoder c = new OpenJPEGJavaEncoder();
        c.width = W;
        c.height = H;
        c.depth = 24;
        c.image24 = new int[W * H];
        for (int i = 0; i < W * H; i++) {
            c.image24[i] = sample(i % W, i / W, 255) | sample(W - 1 - i % W, i / W, 255) << 8 | ((i / W) & 0xff) << 16;
        }
        c.compressedStream = new byte[W * H * 4];
        String jp2 = dir + File.separator + "colour.jp2";
        long n = c.internalEncodeImageToJ2K(new String[] {"-o", jp2, "-C", "demo"});
        System.out.printf("colour %dx%d as JP2: %d bytes, file %s of %d bytes%n", W, H, n, "colour.jp2", new File(jp2).length());

        OpenJPEGJavaDecoder half = new OpenJPEGJavaDecoder();
        half.skippedResolutions = 1;
        half.image24 = new int[W * H];
        String bmp = dir + File.separator + "half.bmp";
        half.internalDecodeJ2KtoImage(new String[] {"-i", jp2, "-o", bmp});
        int filled = 0;
        while (filled < W * H && half.image24[filled] != 0) filled++;
        System.out.printf("decoded at half size: %d pixels filled (%dx%d), half.bmp of %d bytes%n",
                          filled, W / 2, H / 2, new File(bmp).length());

        OpenJPEGJavaEncoder refused = new OpenJPEGJavaEncoder();
        System.out.printf("options -b 64,128: result %d%n", refused.internalEncodeImageToJ2K(new String[] {"-b", "64,128"}));

        OpenJPEGJavaDecoder bad = new OpenJPEGJavaDecoder();
        bad.compressedStream = new byte[] {(byte) 0xff, 0x4f, (byte) 0xff, 0x51, 0, 0};
        bad.image8 = new byte[16];
        int r = bad.internalDecodeJ2KtoImage(new String[0]);
        System.out.printf("a cut codestream: result %d, logError %s%n", r, bad.errors);
    }
}
