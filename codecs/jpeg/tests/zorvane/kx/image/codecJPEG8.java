package zorvane.kx.image;

/** Test peer of the 8-bit JPEG bridge: the fields and native methods its library serves. */
public class codecJPEG8 {
    static { System.loadLibrary("ZorvaneJPEG.W64"); }

    public int width;
    public int height;
    public int quality;
    public byte[] image;
    public byte[] compressedStream;
    public String errorMessage;

    public native boolean internalCompress();
    public native boolean internalDecompress();
}
