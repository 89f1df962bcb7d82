package vtk;

/** Java peer of the poly line: one line through the points of create(). */
public class vtkPolyLineZorvane extends vtkPolyData {
    public vtkPolyLineZorvane() {
        super();
    }

    /** Wraps a VTK object made on the native side (VTK's object manager calls this). */
    public vtkPolyLineZorvane(long id) {
        super(id);
    }

    public native long VTKInit();
    public native String GetClassName_0();
    public native int IsA_1(String name);
    /** x, y, z of each point in turn; values after the last whole triple are ignored. */
    public native void create(double[] xyz);
}
