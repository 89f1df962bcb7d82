package vtkzorvanetest;

/** Runs a VTK pipeline on a thread the JVM does not know, and makes VTK objects on the native side. */
public final class NativeThread {
    static {
        System.loadLibrary("vtkzorvane_test_threads");
    }

    private NativeThread() {}

    /** Updates the algorithm on a new native thread and waits for it; false when there was no VTK object. */
    public static native boolean update(vtk.vtkAlgorithm algorithm);

    /** The address of a new object of the object's class made by its NewInstance (one reference), or 0. */
    public static native long newInstanceOf(vtk.vtkObjectBase object);
}
