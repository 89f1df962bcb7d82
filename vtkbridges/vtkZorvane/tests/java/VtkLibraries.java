import java.io.File;

/** Loads VTK's Java wrapper libraries from their folder, then vtkZorvane. */
final class VtkLibraries {
    private static final String[] MODULES = {
        "CommonCore", "CommonMath", "CommonTransforms", "CommonDataModel", "CommonExecutionModel",
        "IOImage", "FiltersCore", "FiltersSources", "ImagingCore",
    };

    private VtkLibraries() {}

    static void load(String vtkJavaDir) {
        for (String module : MODULES) {
            System.load(new File(vtkJavaDir, "libvtk" + module + "Java.so").getAbsolutePath());
        }
        System.loadLibrary("vtkZorvane");
    }
}
