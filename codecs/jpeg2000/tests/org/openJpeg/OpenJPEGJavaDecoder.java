package org.openJpeg;

import java.util.ArrayList;
import java.util.List;

/** Test peer of the JPEG 2000 decoder: the fields and methods its library serves. */
public class OpenJPEGJavaDecoder {
    static { System.loadLibrary("opjbridge.W64"); }

    public int skippedResolutions;
    public int forceSignedOrUnsigned = -1;
    public byte[] compressedStream;
    public byte[] image8;
    public short[] image16;
    public int[] image24;

    public final List<String> messages = new ArrayList<>();
    public final List<String> errors = new ArrayList<>();

    public void logMessage(String text) { messages.add(text); }

    public void logError(String text) { errors.add(text); }

    public native int internalDecodeJ2KtoImage(String[] options);
}
