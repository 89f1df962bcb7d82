package vtk;

/** The points of a cutter's output. */
public class vtkGetCutterData {
    /** Cuts with the plane and returns x, y, z of every output point in order, or null on failure. */
    public static native double[] getPoints(vtkCutter cutter, vtkPlane plane);
}
