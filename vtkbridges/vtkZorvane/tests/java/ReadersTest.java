import vtk.vtkCutter;
import vtk.vtkGetCutterData;
import vtk.vtkGetScalarPointer;
import vtk.vtkImageData;
import vtk.vtkPlane;
import vtk.vtkPolyLineZorvane;
import vtk.vtkSphereSource;
import zvtest.Check;

/**
 * The poly line and the two readers from Java: lines from points and from
 * none, cutter points on the plane and an empty array when the plane misses,
 * and the scalar-type table. args[0]: the folder of VTK's Java wrapper libraries.
 */
public final class ReadersTest {
    static final int VTK_CHAR = 2, VTK_UNSIGNED_CHAR = 3, VTK_SHORT = 4, VTK_UNSIGNED_SHORT = 5, VTK_INT = 6,
                     VTK_UNSIGNED_INT = 7, VTK_FLOAT = 10, VTK_DOUBLE = 11;

    static void polyLine() {
        vtkPolyLineZorvane line = new vtkPolyLineZorvane();
        line.create(new double[] {1, 2, 3, 4, 5, 6, 7});
        Check.eq("7 doubles: points", 2, line.GetNumberOfPoints());
        Check.eq("7 doubles: cells", 1, line.GetNumberOfCells());
        Check.eq("a poly line", 4, line.GetCellType(0));
        double[] second = line.GetPoint(1);
        Check.eq("second point", "4.0 5.0 6.0", second[0] + " " + second[1] + " " + second[2]);
        line.create(new double[0]);
        Check.eq("no doubles: points", 0, line.GetNumberOfPoints());
        Check.eq("no doubles: one empty cell", 1, line.GetNumberOfCells());
        line.create(null);
        Check.eq("null array builds nothing", 1, line.GetNumberOfCells());
        line.Delete();
        line.create(new double[] {1, 2, 3});
        Check.isTrue("deleted object: nothing happened", true);
    }

    static vtkCutter sphereCutter() {
        vtkSphereSource sphere = new vtkSphereSource();
        sphere.SetRadius(2.0);
        sphere.SetThetaResolution(24);
        sphere.SetPhiResolution(24);
        vtkCutter cutter = new vtkCutter();
        cutter.SetInputConnection(sphere.GetOutputPort());
        return cutter;
    }

    static void cutterPoints() {
        vtkCutter cutter = sphereCutter();
        vtkPlane plane = new vtkPlane();
        plane.SetOrigin(0, 0, 0.5);
        plane.SetNormal(0, 0, 1);
        double[] xyz = vtkGetCutterData.getPoints(cutter, plane);
        Check.isTrue("points returned", xyz != null && xyz.length >= 3 * 24 && xyz.length % 3 == 0);
        if (xyz == null) return;
        int off = 0;
        for (int i = 0; i < xyz.length; i += 3) {
            double r = Math.sqrt(xyz[i] * xyz[i] + xyz[i + 1] * xyz[i + 1] + xyz[i + 2] * xyz[i + 2]);
            if (Math.abs(xyz[i + 2] - 0.5) > 1e-9 || r > 2.0 + 1e-9 || r < 1.8) off++;
        }
        Check.eq("points off the plane or the sphere", 0, off);
        Check.eq("as many as the cutter's output", cutter.GetOutput().GetNumberOfPoints(), xyz.length / 3);

        plane.SetOrigin(0, 0, 5);
        double[] none = vtkGetCutterData.getPoints(cutter, plane);
        Check.isTrue("a plane that misses gives an empty array", none != null && none.length == 0);
        Check.eq("no cutter", null, vtkGetCutterData.getPoints(null, plane));
        Check.eq("no plane", null, vtkGetCutterData.getPoints(cutter, null));
    }

    /** A 2 x 2 x 1 image of the type with the given component values (voxel-major). */
    static vtkImageData image(int type, int components, double[] values) {
        vtkImageData image = new vtkImageData();
        image.SetDimensions(2, 2, 1);
        image.AllocateScalars(type, components);
        for (int v = 0; v < 4; v++)
            for (int c = 0; c < components; c++)
                image.SetScalarComponentFromDouble(v % 2, v / 2, 0, c, values[v * components + c]);
        return image;
    }

    static void scalarTypes() {
        double[] four = {1, -2, 3, 100};
        Check.eq("double", new java.util.ArrayList<>(java.util.List.of(1.0, -2.0, 3.0, 100.0)),
                 boxed(vtkGetScalarPointer.getScalarData(image(VTK_DOUBLE, 1, four))));
        Check.eq("float", new java.util.ArrayList<>(java.util.List.of(1.0, -2.0, 3.0, 100.0)),
                 boxed(vtkGetScalarPointer.getScalarData(image(VTK_FLOAT, 1, four))));
        Check.eq("short", new short[] {1, -2, 3, 100},
                 (short[]) vtkGetScalarPointer.getScalarData(image(VTK_SHORT, 1, four)));
        Check.eq("unsigned short above 32767 reads negative", new short[] {(short) 40000, 0, 65535 - 65536, 7},
                 (short[]) vtkGetScalarPointer.getScalarData(image(VTK_UNSIGNED_SHORT, 1, new double[] {40000, 0, 65535, 7})));
        Check.eq("int", new int[] {1, -2, 3, 100}, (int[]) vtkGetScalarPointer.getScalarData(image(VTK_INT, 1, four)));
        Check.eq("unsigned char", new byte[] {1, (byte) 200, 3, 100},
                 (byte[]) vtkGetScalarPointer.getScalarData(image(VTK_UNSIGNED_CHAR, 1, new double[] {1, 200, 3, 100})));
        Check.eq("char", new byte[] {1, -2, 3, 100}, (byte[]) vtkGetScalarPointer.getScalarData(image(VTK_CHAR, 1, four)));
        double[] rgb = {10, 20, 30, 255, 0, 0, 0, 0, 255, 1, 2, 3};
        Check.eq("RGB packs one int per voxel", new int[] {1971210, 255, 255 << 16, 1 + 2 * 256 + 3 * 65536},
                 (int[]) vtkGetScalarPointer.getScalarData(image(VTK_UNSIGNED_CHAR, 3, rgb)));
        // Several components other than RGB: the first values in memory order.
        Check.eq("two-component shorts", new short[] {1, 2, 3, 4},
                 (short[]) vtkGetScalarPointer.getScalarData(image(VTK_SHORT, 2, new double[] {1, 2, 3, 4, 5, 6, 7, 8})));

        Check.eq("unsigned int is refused", null, vtkGetScalarPointer.getScalarData(image(VTK_UNSIGNED_INT, 1, four)));
        Check.eq("two-component bytes are refused", null,
                 vtkGetScalarPointer.getScalarData(image(VTK_UNSIGNED_CHAR, 2, new double[8])));
        Check.eq("no image", null, vtkGetScalarPointer.getScalarData(null));
        Check.eq("no scalars", null, vtkGetScalarPointer.getScalarData(new vtkImageData()));
        // Dimensions grown after the scalars were made: never read past them.
        vtkImageData grown = image(VTK_SHORT, 1, four);
        grown.SetDimensions(64, 64, 64);
        Check.eq("fewer scalars than voxels", null, vtkGetScalarPointer.getScalarData(grown));
    }

    static java.util.List<Double> boxed(Object array) {
        java.util.List<Double> list = new java.util.ArrayList<>();
        if (array instanceof double[]) for (double d : (double[]) array) list.add(d);
        else if (array instanceof float[]) for (float f : (float[]) array) list.add((double) f);
        else return null;
        return list;
    }

    public static void main(String[] args) {
        VtkLibraries.load(args[0]);
        Check.run("poly line", ReadersTest::polyLine);
        Check.run("cutter points", ReadersTest::cutterPoints);
        Check.run("scalar types", ReadersTest::scalarTypes);
        // Some of the library's messages end without a line end: end the line
        // before the summary.
        System.err.println();
        Check.finish();
    }
}
