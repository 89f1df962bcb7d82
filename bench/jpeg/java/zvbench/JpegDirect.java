package zvbench;

/**
 * The JPEG libraries called directly from C++, timed natively: 1 = gdcmjpeg 8-bit,
 * 2 = gdcmjpeg 12-bit, 3 = libjpeg-turbo 8-bit. Each library keeps its image, its
 * last stream and its last decoded image between calls.
 */
public class JpegDirect {
    static { System.loadLibrary("zvjpegbench"); }

    public static native void setImage8(int library, byte[] samples, int width, int height);
    public static native void setImage12(short[] samples, int width, int height);
    /** Compresses the kept image; nanoseconds, or -1 on failure. */
    public static native long compress(int library, int quality);
    /** The last stream. */
    public static native byte[] stream(int library);
    /** Decompresses the stream (copied in before the clock starts); nanoseconds, or -1. */
    public static native long decompress(int library, byte[] stream);
    /** The last decoded image of an 8-bit library. */
    public static native byte[] decoded8(int library);
    /** The last decoded image of the 12-bit library. */
    public static native short[] decoded12();
}
