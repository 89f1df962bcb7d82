import java.util.Arrays;

import vtk.vtkDataArray;
import vtk.vtkDataObject;
import vtk.vtkImageData;
import vtk.vtkImageImportZorvane;
import vtk.vtkPolyLineZorvane;
import vtk.vtkDicomImageImportZorvane;
import vtk.vtkGetScalarPointer;
import vtk.vtkObjectBase;
import vtk.vtkPassThrough;
import vtk.vtkPolyData;
import vtkzorvanetest.NativeThread;
import zvtest.Check;

/**
 * The slice importer from Java: volumes of bytes, shorts and ints added slice
 * by slice, reordered, read by the pipeline (through VTK's own accessors) and
 * by getSlice, and the refusals. Also the class-name functions of all three
 * classes. args[0]: the folder of VTK's Java wrapper libraries.
 */
public final class SliceImportTest {
    static final int X = 4, Y = 3, Z = 5;
    static final int VTK_UNSIGNED_CHAR = 3, VTK_SHORT = 4, VTK_INT = 6;

    /** The element kind of one run: how slices are made, added and compared. */
    enum Kind {
        BYTE(1, VTK_UNSIGNED_CHAR), SHORT(2, VTK_SHORT), INT(4, VTK_INT);

        final int dataSize, scalarType;

        Kind(int dataSize, int scalarType) {
            this.dataSize = dataSize;
            this.scalarType = scalarType;
        }

        /** Slice k: values that tell slice and position, with the sign bit set in places. */
        long value(int k, int i) {
            long v = (k * 131L + i * 17L + 3) * (i % 2 == 0 ? 1 : -1);
            switch (this) {
                case BYTE: return (byte) v;
                case SHORT: return (short) (v * 300);
                default: return (int) (v * 100003);
            }
        }

        Object slice(int k) {
            int n = X * Y;
            switch (this) {
                case BYTE: { byte[] a = new byte[n]; for (int i = 0; i < n; i++) a[i] = (byte) value(k, i); return a; }
                case SHORT: { short[] a = new short[n]; for (int i = 0; i < n; i++) a[i] = (short) value(k, i); return a; }
                default: { int[] a = new int[n]; for (int i = 0; i < n; i++) a[i] = (int) value(k, i); return a; }
            }
        }

        int add(vtkImageImportZorvane importer, int k, Object slice) {
            switch (this) {
                case BYTE: return importer.addByteSlice_1234(k, (byte[]) slice);
                case SHORT: return importer.addShortSlice_1234(k, (short[]) slice);
                default: return importer.addIntSlice_1234(k, (int[]) slice);
            }
        }

        /** The value VTK reports for element i of a slice (bytes are unsigned there). */
        double asVtk(Object slice, int i) {
            switch (this) {
                case BYTE: return ((byte[]) slice)[i] & 0xff;
                case SHORT: return ((short[]) slice)[i];
                default: return ((int[]) slice)[i];
            }
        }
    }

    static boolean same(Object a, Object b) {
        return Arrays.deepEquals(new Object[] {a}, new Object[] {b});
    }

    static vtkImageImportZorvane importer(Kind kind) {
        vtkImageImportZorvane importer = new vtkImageImportZorvane();
        importer.SetWholeExtent(0, X - 1, 0, Y - 1, 0, Z - 1);
        importer.SetDataExtentToWholeExtent();
        importer.SetDataScalarType(kind.scalarType);
        importer.SetNumberOfScalarComponents(1);
        return importer;
    }

    static void roundTrip(Kind kind, int giveAway) {
        String what = kind + (giveAway != 0 ? " given away" : " lent");
        vtkImageImportZorvane importer = importer(kind);
        Check.eq(what + ": prepare", 0, importer.prepareImportBuffer_1234(X, Y, Z, kind.dataSize));
        Object[] expected = new Object[Z];
        for (int k = 0; k < Z; k++) {
            expected[k] = kind.slice(k);
            Check.eq(what + ": add " + k, 0, kind.add(importer, k, expected[k]));
        }
        Check.eq(what + ": swap", 0, importer.swapImages_1234(0, 4));
        Object t = expected[0]; expected[0] = expected[4]; expected[4] = t;
        Check.eq(what + ": copy", 0, importer.copyImage_1234(1, 2));
        expected[2] = kind.slice(1);
        Check.eq(what + ": nothing imported yet", null, importer.getSlice(0));
        Check.eq(what + ": import", 0, importer.importAllSlices_1234(giveAway));

        importer.Update();
        vtkImageData out = importer.GetOutput();
        Check.eq(what + ": scalar type", kind.scalarType, out.GetScalarType());
        int wrong = 0;
        for (int k = 0; k < Z; k++) {
            for (int i = 0; i < X * Y; i++) {
                if (out.GetScalarComponentAsDouble(i % X, i / X, k, 0) != kind.asVtk(expected[k], i)) wrong++;
            }
            Check.isTrue(what + ": getSlice " + k, same(expected[k], importer.getSlice(k)));
        }
        Check.eq(what + ": voxels the pipeline read wrong", 0, wrong);
        Check.eq(what + ": getSlice past the end", null, importer.getSlice(Z));

        Check.eq(what + ": clean", 0, importer.cleanMemory_1234());
        Check.eq(what + ": clean again", 0, importer.cleanMemory_1234());
        Check.eq(what + ": getSlice after clean", null, importer.getSlice(0));
        importer.Delete();
    }

    static void refusals() {
        vtkImageImportZorvane importer = importer(Kind.BYTE);
        Check.eq("add before prepare", -1, importer.addByteSlice_1234(0, new byte[1]));
        Check.eq("import before prepare", -1, importer.importAllSlices_1234(1));
        Check.eq("prepare 0 slices", -1, importer.prepareImportBuffer_1234(X, Y, 0, 1));
        Check.eq("prepare", 0, importer.prepareImportBuffer_1234(X, Y, Z, 1));
        Check.eq("slice -1", -1, importer.addByteSlice_1234(-1, new byte[1]));
        Check.eq("slice Z", -1, importer.addByteSlice_1234(Z, new byte[1]));
        Check.eq("one byte too many", -1, importer.addByteSlice_1234(0, new byte[X * Y + 1]));
        Check.eq("ints too long for a byte slice", -1, importer.addIntSlice_1234(0, new int[X * Y / 4 + 1]));
        Check.eq("null array", -1, importer.addShortSlice_1234(0, null));
        Check.eq("copy from Z", -1, importer.copyImage_1234(Z, 0));
        Check.eq("swap with -1", -1, importer.swapImages_1234(-1, 0));

        // Shorts into a byte volume: two bytes per element, in memory order.
        short[] shorts = new short[X * Y / 2];
        for (int i = 0; i < shorts.length; i++) shorts[i] = (short) (0x0102 * (i + 1));
        Check.eq("shorts into bytes", 0, importer.addShortSlice_1234(3, shorts));
        Check.eq("import", 0, importer.importAllSlices_1234(1));
        byte[] slice = (byte[]) importer.getSlice(3);
        Check.eq("low byte first", (byte) 0x02, slice[0]);
        Check.eq("then high byte", (byte) 0x01, slice[1]);
        Check.eq("last element's high byte", (byte) (0x01 * shorts.length), slice[X * Y - 1]);
        Check.eq("given away: no second import", -1, importer.importAllSlices_1234(1));

        // A Java object whose VTK object is gone.
        importer.Delete();
        Check.eq("deleted object: prepare", -1, importer.prepareImportBuffer_1234(X, Y, Z, 1));
        Check.eq("deleted object: getSlice", null, importer.getSlice(0));
        Check.eq("deleted object: class name", null, importer.GetClassName_0());
    }

    /** An output kept across a new prepare, a clean-up or the importer's end still reads its voxels. */
    static void outputOutlivesTheBuffer(String end, int giveAway) {
        String what = end + (giveAway != 0 ? ", given away" : ", lent");
        Kind kind = Kind.SHORT;
        vtkImageImportZorvane importer = importer(kind);
        Check.eq(what + ": prepare", 0, importer.prepareImportBuffer_1234(X, Y, Z, kind.dataSize));
        Object[] expected = new Object[Z];
        for (int k = 0; k < Z; k++) {
            expected[k] = kind.slice(k);
            kind.add(importer, k, expected[k]);
        }
        Check.eq(what + ": import", 0, importer.importAllSlices_1234(giveAway));
        importer.Update();
        vtkImageData out = importer.GetOutput();
        switch (end) {
            case "second prepare":
                Check.eq(what + ": prepare again", 0, importer.prepareImportBuffer_1234(X, Y, Z, kind.dataSize));
                for (int k = 0; k < Z; k++) kind.add(importer, k, kind.slice(k + 40));
                break;
            case "cleanMemory":
                Check.eq(what + ": clean", 0, importer.cleanMemory_1234());
                break;
            default:
                importer.Delete();
                break;
        }
        int wrong = 0;
        for (int k = 0; k < Z; k++) {
            for (int i = 0; i < X * Y; i++) {
                if (out.GetScalarComponentAsDouble(i % X, i / X, k, 0) != kind.asVtk(expected[k], i)) wrong++;
            }
        }
        Check.eq(what + ": voxels read wrong", 0, wrong);
        if (!end.equals("importer deleted")) importer.Delete();
    }

    static vtkImageImportZorvane importedShorts(String what, Object[] expected) {
        Kind kind = Kind.SHORT;
        vtkImageImportZorvane importer = importer(kind);
        Check.eq(what + ": prepare", 0, importer.prepareImportBuffer_1234(X, Y, Z, kind.dataSize));
        for (int k = 0; k < Z; k++) {
            expected[k] = kind.slice(k);
            Check.eq(what + ": add " + k, 0, kind.add(importer, k, expected[k]));
        }
        Check.eq(what + ": import", 0, importer.importAllSlices_1234(0));
        importer.Update();
        return importer;
    }

    static String dims(vtkImageData image) {
        int[] d = image.GetDimensions();
        return d[0] + "x" + d[1] + "x" + d[2];
    }

    /** Once the voxels are gone, an Update gives a one-voxel output of zeros, not an extent over nothing. */
    static void updateAfterTheVoxelsWentAway(String end) {
        Object[] expected = new Object[Z];
        vtkImageImportZorvane importer = importedShorts(end, expected);
        vtkImageData out = importer.GetOutput();
        Check.eq(end + ": last voxel before", Kind.SHORT.asVtk(expected[Z - 1], X * Y - 1),
                 out.GetScalarComponentAsDouble(X - 1, Y - 1, Z - 1, 0));
        switch (end) {
            case "cleanMemory":
                Check.eq(end, 0, importer.cleanMemory_1234());
                break;
            case "second prepare":
                Check.eq(end, 0, importer.prepareImportBuffer_1234(X, Y, Z, Kind.SHORT.dataSize));
                break;
            default:
                Check.eq(end, -1, importer.prepareImportBuffer_1234(X, Y, 0, Kind.SHORT.dataSize));
                break;
        }
        importer.Update();
        out = importer.GetOutput();
        Check.eq(end + ": dimensions", "1x1x1", dims(out));
        Check.eq(end + ": the one voxel", 0.0, out.GetScalarComponentAsDouble(0, 0, 0, 0));
        importer.Delete();
    }

    /** VTK reallocating the output's scalars leaves the imported voxels alone and frees only its own memory. */
    static void vtkReallocatesTheScalars(String how) {
        Object[] expected = new Object[Z];
        vtkImageImportZorvane importer = importedShorts(how, expected);
        vtkImageData out = importer.GetOutput();
        if (how.equals("AllocateScalars")) {
            out.SetExtent(0, 127, 0, 127, 0, 3);
            out.AllocateScalars(VTK_SHORT, 1);
            out.GetPointData().GetScalars().Fill(7);
        } else {
            vtkDataArray scalars = out.GetPointData().GetScalars();
            scalars.Initialize();
            scalars.Allocate(X * Y * Z, 0);
            scalars.SetNumberOfTuples(X * Y * Z);
            scalars.Fill(-5);
        }
        for (int k = 0; k < Z; k++) Check.isTrue(how + ": getSlice " + k, same(expected[k], importer.getSlice(k)));
        out.Delete();
        importer.Delete();
    }

    /** A refusal at Update writes nothing into the imported voxels read by an earlier Update. */
    static void refusalLeavesTheVoxels() {
        Object[] expected = new Object[Z];
        vtkImageImportZorvane importer = importedShorts("grown extent", expected);
        double first = importer.GetOutput().GetScalarComponentAsDouble(0, 0, 0, 0);
        Check.eq("first voxel", Kind.SHORT.asVtk(expected[0], 0), first);
        importer.SetWholeExtent(0, X - 1, 0, Y - 1, 0, 2 * Z - 1);
        importer.SetDataExtentToWholeExtent();
        importer.Update();
        Check.eq("refused: dimensions", "1x1x1", dims(importer.GetOutput()));
        importer.SetWholeExtent(0, X - 1, 0, Y - 1, 0, Z - 1);
        importer.SetDataExtentToWholeExtent();
        importer.Update();
        Check.eq("put back: first voxel", first, importer.GetOutput().GetScalarComponentAsDouble(0, 0, 0, 0));
        for (int k = 0; k < Z; k++) Check.isTrue("put back: getSlice " + k, same(expected[k], importer.getSlice(k)));
        importer.Delete();
    }

    /** Bits are refused at import and at Update; an empty extent is an empty output VTK can copy. */
    static void typesAndEmptyExtents() {
        final int VTK_BIT = 1;
        vtkImageImportZorvane bits = importer(Kind.BYTE);
        Check.eq("prepare", 0, bits.prepareImportBuffer_1234(X, Y, Z, 1));
        bits.SetWholeExtent(0, 2047, 0, 2047, 0, 255);
        bits.SetDataExtentToWholeExtent();
        bits.SetDataScalarType(VTK_BIT);
        Check.eq("bits refused at import", -1, bits.importAllSlices_1234(0));
        bits.SetWholeExtent(0, X - 1, 0, Y - 1, 0, Z - 1);
        bits.SetDataExtentToWholeExtent();
        bits.SetDataScalarType(VTK_UNSIGNED_CHAR);
        Check.eq("bytes imported", 0, bits.importAllSlices_1234(0));
        bits.SetWholeExtent(0, 2047, 0, 2047, 0, 255);
        bits.SetDataExtentToWholeExtent();
        bits.SetDataScalarType(VTK_BIT);
        bits.Update();
        Check.eq("bits refused at Update", "1x1x1", dims(bits.GetOutput()));
        bits.Delete();

        vtkImageImportZorvane empty = importer(Kind.SHORT);
        empty.SetWholeExtent(0, X - 1, 0, Y - 1, 1, 0);
        empty.SetDataExtentToWholeExtent();
        Check.eq("prepare", 0, empty.prepareImportBuffer_1234(X, Y, Z, 2));
        Check.eq("import", 0, empty.importAllSlices_1234(0));
        empty.Update();
        Check.eq("empty output points", 0L, empty.GetOutput().GetNumberOfPoints());
        vtkImageData copy = new vtkImageData();
        copy.DeepCopy(empty.GetOutput());
        Check.eq("its copy's points", 0L, copy.GetNumberOfPoints());
        copy.Delete();
        empty.Delete();
    }

    /** Size codes outside 1..4 are refused, and a refused prepare leaves no buffer behind. */
    static void refusedPrepare() {
        for (int code : new int[] {0, 5, -1, 100, Integer.MIN_VALUE}) {
            vtkImageImportZorvane importer = importer(Kind.BYTE);
            Check.eq("prepare", 0, importer.prepareImportBuffer_1234(X, Y, Z, 1));
            Check.eq("code " + code + " refused", -1, importer.prepareImportBuffer_1234(X, Y, Z, code));
            Check.eq("code " + code + ": no buffer to add to", -1, importer.addByteSlice_1234(0, new byte[X * Y]));
            Check.eq("code " + code + ": nothing to import", -1, importer.importAllSlices_1234(0));
            importer.Delete();
        }
        vtkImageImportZorvane importer = importer(Kind.BYTE);
        Check.eq("prepare", 0, importer.prepareImportBuffer_1234(X, Y, Z, 1));
        Check.eq("import", 0, importer.importAllSlices_1234(0));
        Check.eq("no slices refused", -1, importer.prepareImportBuffer_1234(X, Y, 0, 1));
        Check.eq("no buffer to add to", -1, importer.addByteSlice_1234(0, new byte[X * Y]));
        Check.eq("nothing imported", null, importer.getSlice(0));
        importer.Delete();
    }

    /** Objects made on the native side come back to Java as our classes. */
    static void nativeMadeObjects() {
        vtkPolyLineZorvane line = new vtkPolyLineZorvane();
        line.create(new double[] {0, 0, 0, 1, 2, 3, 4, 5, 6});
        vtkPassThrough pass = new vtkPassThrough();
        pass.SetInputData(line);
        pass.Update();
        vtkDataObject out = pass.GetOutput();
        Check.isTrue("filter output is a vtkPolyLineZorvane: " + out, out instanceof vtkPolyLineZorvane);
        Check.eq("filter output points", 3L, ((vtkPolyData) out).GetNumberOfPoints());
        // An object made on the native side that Java has not seen yet.
        vtkImageImportZorvane slices = new vtkImageImportZorvane();
        for (vtkObjectBase made : new vtkObjectBase[] {line, slices}) {
            long id = NativeThread.newInstanceOf(made);
            vtkObjectBase twin = vtkObjectBase.JAVA_OBJECT_MANAGER.getJavaObject(id);
            vtkObjectBase.VTKDeleteReference(id);  // the Java object holds its own reference
            Check.isTrue("new instance of " + made.GetClassName() + " comes back as " + twin,
                         twin != null && twin.getClass() == made.getClass());
            if (twin != null) twin.Delete();
        }
        pass.Delete();
        line.Delete();
        slices.Delete();
    }

    static void classNames() {
        vtkImageImportZorvane slices = new vtkImageImportZorvane();
        vtkPolyLineZorvane line = new vtkPolyLineZorvane();
        vtkDicomImageImportZorvane dicom = new vtkDicomImageImportZorvane();
        Check.eq("slice importer name", "vtkImageImportZorvane", slices.GetClassName_0());
        Check.eq("poly line name", "vtkPolyLineZorvane", line.GetClassName_0());
        Check.eq("DICOM importer answers as its base", "vtkImageImport", dicom.GetClassName_0());
        String[] names = {"vtkImageImport", "vtkImageImportZorvane", "vtkPolyLineZorvane", "vtkPolyData",
                          "vtkObjectBase", "", null};
        int[][] answers = {{1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
        for (int i = 0; i < names.length; i++) {
            String name = names[i];
            Check.eq("slice importer IsA " + name, answers[i][0], slices.IsA_1(name));
            Check.eq("poly line IsA " + name, answers[i][1], line.IsA_1(name));
            Check.eq("DICOM importer IsA " + name, answers[i][2], dicom.IsA_1(name));
        }
        Check.eq("IsTypeOf own name", 0, dicom.IsTypeOf_0("vtkDicomImageImportZorvane"));
        Check.eq("IsTypeOf base", 1, dicom.IsTypeOf_0("vtkImageImport"));
        // VTK's own wrapping sees the same classes.
        Check.eq("VTK's GetClassName", "vtkImageImportZorvane", slices.GetClassName());
        Check.eq("VTK's IsA", 1, line.IsA("vtkPolyData"));
        slices.Delete();
        line.Delete();
        dicom.Delete();
    }

    public static void main(String[] args) {
        VtkLibraries.load(args[0]);
        for (Kind kind : Kind.values()) {
            for (int giveAway = 0; giveAway <= 1; giveAway++) {
                final int g = giveAway;
                Check.run("round trip " + kind + " " + g, () -> roundTrip(kind, g));
            }
        }
        Check.run("refusals", SliceImportTest::refusals);
        Check.run("refused prepare", SliceImportTest::refusedPrepare);
        for (String end : new String[] {"second prepare", "cleanMemory", "importer deleted"}) {
            for (int giveAway = 0; giveAway <= 1; giveAway++) {
                final int g = giveAway;
                Check.run("output outlives the buffer: " + end + " " + g, () -> outputOutlivesTheBuffer(end, g));
            }
        }
        for (String end : new String[] {"cleanMemory", "second prepare", "refused prepare"}) {
            Check.run("update after the voxels went away: " + end, () -> updateAfterTheVoxelsWentAway(end));
        }
        for (String how : new String[] {"AllocateScalars", "Initialize and refill"}) {
            Check.run("VTK reallocates the scalars: " + how, () -> vtkReallocatesTheScalars(how));
        }
        Check.run("a refusal leaves the voxels", SliceImportTest::refusalLeavesTheVoxels);
        Check.run("types and empty extents", SliceImportTest::typesAndEmptyExtents);
        Check.run("objects made on the native side", SliceImportTest::nativeMadeObjects);
        Check.run("class names", SliceImportTest::classNames);
        // Some of the library's messages end without a line end: end the line
        // before the summary.
        System.err.println();
        Check.finish();
    }
}
