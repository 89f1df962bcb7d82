package zorvane.kx.image;

/**
 * Java peer of the multi-resolution codec library. The image and the stream
 * pass through the fields; both methods return 0 on success.
 */
public class codecPY {
    static { System.loadLibrary("codecPY"); }

    /** compress: word index in dest where the stream starts, then after its end.
     *  decompress: byte index in firstBuffer of the stream (-1: nothing), then after the last word read. */
    public int counter;
    /** decompress: raised at each progress point, set to 1 when the input ran out. */
    public int state;
    /** decompress: number of valid bytes in firstBuffer. */
    public int sizeCircular;
    /** compress: the image in, the stream words out (from counter); decompress: the image out. */
    public int[] dest;
    /** decompress: the stream, most significant byte of each word first. */
    public byte[] firstBuffer;
    public int heightOrig;
    public int widthOrig;
    /** compress: divisor of the quantisation step, at least 1. */
    public int quantif;
    /** decompress: the decoded image's rows and columns. */
    public int height;
    public int width;

    public native int compress();
    public native int decompress();
}
