package vtk;

/**
 * Java peer of the DICOM image importer. After notifyImageAvailable() every
 * execution of the pipeline fetches its pixels from getShortArray().
 */
public class vtkDicomImageImportZorvane extends vtkImageImport {
    public vtkDicomImageImportZorvane() {
        super();
    }

    /** Wraps a VTK object made on the native side (VTK's object manager calls this). */
    public vtkDicomImageImportZorvane(long id) {
        super(id);
    }

    public native long VTKInit();
    public native String GetClassName_0();
    public native int IsA_1(String name);
    public native int IsTypeOf_0(String name);
    public native void notifyImageAvailable();

    /** The pixels, x fastest, components interleaved; null when there are none. */
    public short[] getShortArray() {
        return null;
    }
}
