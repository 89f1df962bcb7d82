package vtk;

/** The scalars of an image as a new Java array. */
public class vtkGetScalarPointer {
    /** A double[], short[], byte[], int[] or float[] by the scalar type, or null. */
    public static native Object getScalarData(vtkImageData image);
}
