import java.nio.ByteBuffer;

import zorvane.kx.image.codecPY;

/**
 * Compresses a generated 16-bit image (a smooth field with a bright disc and
 * sensor-like noise) with codecPY at a few settings of "quantif", decodes each
 * stream and reports its size, the compression ratio and the largest error.
 */
public class MultiresDemo {
    public static void main(String[] args) {
        final int height = 512, width = 640;
        int[] image = new int[height * width];
        java.util.Random noise = new java.util.Random(42);
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                double x = 20000 + 12000 * Math.sin(c / 70.0) * Math.cos(r / 90.0) + 15 * (c - r);
                double dr = r - height * 0.45, dc = c - width * 0.6;
                if (dr * dr + dc * dc < 90 * 90) x += 25000;
                x += noise.nextGaussian() * 40;
                image[r * width + c] = (int) Math.max(0, Math.min(65535, Math.round(x)));
            }
        }
        int rawBytes = 2 * height * width;
        System.out.printf("image: %d x %d, 16-bit, %d bytes%n", width, height, rawBytes);
        System.out.printf("%8s %12s %8s %10s %10s%n", "quantif", "stream bytes", "ratio", "max error", "state");
        for (int quantif : new int[] {1, 7, 30, 300}) {
            codecPY encoder = new codecPY();
            encoder.dest = image.clone();  // the stream overwrites the pixels it was made from
            encoder.heightOrig = height;
            encoder.widthOrig = width;
            encoder.quantif = quantif;
            encoder.counter = 0;
            int rc = encoder.compress();
            if (rc != 0) throw new IllegalStateException("compress returned " + rc);

            ByteBuffer stream = ByteBuffer.allocate(4 * encoder.counter);
            for (int i = 0; i < encoder.counter; i++) stream.putInt(encoder.dest[i]);

            codecPY decoder = new codecPY();
            decoder.firstBuffer = stream.array();
            decoder.sizeCircular = stream.capacity();
            decoder.counter = 0;
            decoder.dest = new int[height * width];
            rc = decoder.decompress();
            if (rc != 0) throw new IllegalStateException("decompress returned " + rc);
            if (decoder.height != height || decoder.width != width)
                throw new IllegalStateException("decoded size " + decoder.width + " x " + decoder.height);

            int worst = 0;
            for (int i = 0; i < image.length; i++) worst = Math.max(worst, Math.abs(image[i] - decoder.dest[i]));
            System.out.printf("%8d %12d %7.2f:1 %10d %10d%n", quantif, stream.capacity(),
                              (double) rawBytes / stream.capacity(), worst, decoder.state);
        }
    }
}
