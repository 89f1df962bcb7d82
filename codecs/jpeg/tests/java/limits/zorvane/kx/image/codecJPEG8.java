package zorvane.kx.image;

/** A peer that lacks the field "quality", as an out-of-step Java class would. */
public class codecJPEG8 {
    static { System.loadLibrary("ZorvaneJPEG.W64"); }

    public int width;
    public int height;
    public byte[] image;
    public byte[] compressedStream;
    public String errorMessage;

    public native boolean internalCompress();
    public native boolean internalDecompress();
}
