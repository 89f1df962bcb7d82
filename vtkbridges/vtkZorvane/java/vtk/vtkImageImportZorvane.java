package vtk;

/** Java peer of the slice importer: the native methods of the library. */
public class vtkImageImportZorvane extends vtkImageImport {
    public vtkImageImportZorvane() {
        super();
    }

    /** Wraps a VTK object made on the native side (VTK's object manager calls this). */
    public vtkImageImportZorvane(long id) {
        super(id);
    }

    public native long VTKInit();
    public native String GetClassName_0();
    public native int IsA_1(String name);
    public native int prepareImportBuffer_1234(int x, int y, int z, int dataSize);
    public native int addByteSlice_1234(int slice, byte[] data);
    public native int addShortSlice_1234(int slice, short[] data);
    public native int addIntSlice_1234(int slice, int[] data);
    public native int copyImage_1234(int from, int to);
    public native int swapImages_1234(int a, int b);
    public native int importAllSlices_1234(int giveAway);
    public native int cleanMemory_1234();
    /** A byte[], short[] or int[] copy of one slice, or null. */
    public native Object getSlice(int slice);
}
