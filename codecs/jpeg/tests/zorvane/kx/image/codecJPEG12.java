package zorvane.kx.image;

/** Test peer of the 12-bit JPEG bridge: the fields and native methods its library serves. */
public class codecJPEG12 {
    static { System.loadLibrary("ZorvaneJPEG12.W64"); }

    public int width;
    public int height;
    public int quality;
    public short[] image;
    public byte[] compressedStream;
    public String errorMessage;
    public int rightShift;

    public native boolean internalCompress();
    public native boolean internalDecompress();
}
