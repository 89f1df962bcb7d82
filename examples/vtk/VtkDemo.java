import java.io.File;

import vtk.vtkGetScalarPointer;
import vtk.vtkImageData;
import vtk.vtkImageImportZorvane;

/**
 * A generated 16-bit volume (a bright ball in a ramp) imported slice by slice
 * into VTK, run through the pipeline, and read back: every slice through
 * getSlice and the whole volume through getScalarData, compared with what
 * was sent. args[0]: the folder of VTK's Java wrapper libraries.
 */
public final class VtkDemo {
    static final int NX = 96, NY = 80, NZ = 40;

    static short voxel(int x, int y, int z) {
        double dx = x - NX / 2.0, dy = y - NY / 2.0, dz = (z - NZ / 2.0) * 2;
        return (short) (x * 10 + (dx * dx + dy * dy + dz * dz < 900 ? 2000 : 0));
    }

    public static void main(String[] args) {
        for (String module : new String[] {"CommonCore", "CommonMath", "CommonTransforms", "CommonDataModel",
                                           "CommonExecutionModel", "IOImage"}) {
            System.load(new File(args[0], "libvtk" + module + "Java.so").getAbsolutePath());
        }
        System.loadLibrary("vtkZorvane");

        short[][] slices = new short[NZ][NX * NY];
        for (int z = 0; z < NZ; z++)
            for (int y = 0; y < NY; y++)
                for (int x = 0; x < NX; x++) slices[z][y * NX + x] = voxel(x, y, z);

        vtkImageImportZorvane importer = new vtkImageImportZorvane();
        importer.SetWholeExtent(0, NX - 1, 0, NY - 1, 0, NZ - 1);
        importer.SetDataExtentToWholeExtent();
        importer.SetDataScalarTypeToShort();
        importer.SetNumberOfScalarComponents(1);
        importer.SetDataSpacing(0.8, 0.8, 2.0);
        int status = importer.prepareImportBuffer_1234(NX, NY, NZ, 2);
        for (int z = 0; z < NZ && status == 0; z++) status = importer.addShortSlice_1234(z, slices[z]);
        if (status == 0) status = importer.importAllSlices_1234(1);
        System.out.println("imported " + NX + " x " + NY + " x " + NZ + " shorts slice by slice: "
                           + (status == 0 ? "ok" : "failed"));
        if (status != 0) System.exit(1);

        importer.Update();
        vtkImageData image = importer.GetOutput();
        int[] dims = image.GetDimensions();
        double[] range = image.GetScalarRange();
        double[] spacing = image.GetSpacing();
        System.out.printf("VTK image: %d x %d x %d %s voxels, spacing %.1f x %.1f x %.1f mm, values %.0f..%.0f%n",
                          dims[0], dims[1], dims[2], image.GetScalarTypeAsString(), spacing[0], spacing[1],
                          spacing[2], range[0], range[1]);

        int sliceMismatches = 0;
        for (int z = 0; z < NZ; z++) {
            if (!java.util.Arrays.equals(slices[z], (short[]) importer.getSlice(z))) sliceMismatches++;
        }
        short[] all = (short[]) vtkGetScalarPointer.getScalarData(image);
        int voxelMismatches = 0;
        for (int z = 0; z < NZ; z++)
            for (int i = 0; i < NX * NY; i++)
                if (all[z * NX * NY + i] != slices[z][i]) voxelMismatches++;
        System.out.println("read back: " + NZ + " slices through getSlice, " + sliceMismatches + " differ; "
                           + all.length + " voxels through getScalarData, " + voxelMismatches + " differ");
        importer.cleanMemory_1234();
        System.exit(sliceMismatches == 0 && voxelMismatches == 0 ? 0 : 1);
    }
}
