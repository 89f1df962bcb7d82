package zorvane.kx.image;

/**
 * A codecPY class without the fields "state", "quantif" and "height", as an
 * older or mismatched Java side might have: the library reads them as 0,
 * drops writes to them, and leaves no exception pending.
 */
public class codecPY {
    static { System.loadLibrary("codecPYfields"); }

    public int counter;
    public int sizeCircular;
    public int[] dest;
    public byte[] firstBuffer;
    public int heightOrig;
    public int widthOrig;
    public int width;

    public native int compress();
    public native int decompress();
}
