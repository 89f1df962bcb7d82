package org.openJpeg;

import java.util.ArrayList;
import java.util.List;

/** Test peer of the JPEG 2000 encoder: the fields and methods its library serves. */
public class OpenJPEGJavaEncoder {
    static { System.loadLibrary("opjbridge.W64"); }

    public int width;
    public int height;
    public int depth;
    public byte[] image8;
    public short[] image16;
    public int[] image24;
    public byte[] compressedStream;
    public byte[] compressedIndex;

    public final List<String> messages = new ArrayList<>();
    public final List<String> errors = new ArrayList<>();
    /** Set to make the callbacks throw, as a faulty Java side would. */
    public boolean throwFromCallbacks;

    public void logMessage(String text) {
        messages.add(text);
        if (throwFromCallbacks) throw new IllegalStateException("logMessage refused");
    }

    public void logError(String text) {
        errors.add(text);
        if (throwFromCallbacks) throw new IllegalStateException("logError refused");
    }

    public native long internalEncodeImageToJ2K(String[] options);
}
