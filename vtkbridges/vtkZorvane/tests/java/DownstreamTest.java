import java.nio.charset.StandardCharsets;
import java.util.function.Consumer;
import java.util.function.Supplier;

import vtk.vtkDicomImageImportZorvane;
import vtk.vtkImageAlgorithm;
import vtk.vtkImageCast;
import vtk.vtkImageData;
import vtk.vtkImageImport;
import vtk.vtkImageImportZorvane;
import vtk.vtkImageReslice;
import vtk.vtkImageShiftScale;
import vtkzorvanetest.NativeStderr;
import zvtest.Check;

/**
 * Filters downstream of a refusing importer, updated from Java: the filter
 * reads the volume, the importer is made to refuse, the filter is updated
 * again, and then the volume flows again. The filter either reads the one
 * voxel of 0 the importer announced, or its request fails and it does not
 * run. args[0]: the folder of VTK's Java wrapper libraries.
 */
public final class DownstreamTest {
    static final int X = 32, Y = 32, Z = 16, VOXELS = X * Y * Z;
    static final int VTK_BIT = 1, VTK_SHORT = 4;

    static short voxel(int i) {
        return (short) (i % 1999 - 999);
    }

    /** A DICOM peer whose pixels are the volume, or that throws. */
    static final class Peer extends vtkDicomImageImportZorvane {
        boolean fail;

        @Override
        public short[] getShortArray() {
            if (fail) throw new IllegalStateException("no pixels today");
            short[] pixels = new short[VOXELS];
            for (int i = 0; i < VOXELS; i++) pixels[i] = voxel(i);
            return pixels;
        }
    }

    /** An importer of either kind that delivers the volume once restored. */
    static final class Upstream {
        final vtkImageImportZorvane slices;
        final Peer peer;

        Upstream(boolean dicom) {
            slices = dicom ? null : new vtkImageImportZorvane();
            peer = dicom ? new Peer() : null;
        }

        vtkImageImport importer() {
            return slices != null ? slices : peer;
        }

        void restore() {
            vtkImageImport importer = importer();
            importer.SetWholeExtent(0, X - 1, 0, Y - 1, 0, Z - 1);
            importer.SetDataExtentToWholeExtent();
            importer.SetDataScalarType(VTK_SHORT);
            importer.SetNumberOfScalarComponents(1);
            if (peer != null) {
                peer.fail = false;
                peer.notifyImageAvailable();
            } else {
                Check.eq("prepare", 0, slices.prepareImportBuffer_1234(X, Y, Z, 2));
                short[] slice = new short[X * Y];
                for (int k = 0; k < Z; k++) {
                    for (int i = 0; i < X * Y; i++) slice[i] = voxel(k * X * Y + i);
                    Check.eq("add " + k, 0, slices.addShortSlice_1234(k, slice));
                }
                Check.eq("import", 0, slices.importAllSlices_1234(0));
            }
            importer.Modified();
        }

        void delete() {
            importer().Delete();
        }
    }

    static final class Filter {
        final String name;
        final Supplier<vtkImageAlgorithm> make;
        final double scale;

        Filter(String name, Supplier<vtkImageAlgorithm> make, double scale) {
            this.name = name;
            this.make = make;
            this.scale = scale;
        }
    }

    static final Filter[] FILTERS = {
        new Filter("vtkImageShiftScale", () -> {
            vtkImageShiftScale f = new vtkImageShiftScale();
            f.SetScale(2.0);
            return f;
        }, 2.0),
        new Filter("vtkImageCast", () -> {
            vtkImageCast f = new vtkImageCast();
            f.SetOutputScalarTypeToFloat();
            return f;
        }, 1.0),
        new Filter("vtkImageReslice", vtkImageReslice::new, 1.0),
    };

    static final class Refusal {
        final String what;
        final boolean dicom;
        final Consumer<Upstream> refuse;  // null: refused before it ever delivered
        final String message;
        final boolean requestFails;

        Refusal(String what, boolean dicom, Consumer<Upstream> refuse, String message, boolean requestFails) {
            this.what = what;
            this.dicom = dicom;
            this.refuse = refuse;
            this.message = message;
            this.requestFails = requestFails;
        }
    }

    static final String NOTHING_HELD =
        "ERROR: vtkImageImportZorvane::ExecuteData: the data extent needs 32768 bytes, the slices hold 0\n";

    static final Refusal[] REFUSALS = {
        new Refusal("cleanMemory", false, u -> u.slices.cleanMemory_1234(), NOTHING_HELD, false),
        new Refusal("second prepare", false, u -> u.slices.prepareImportBuffer_1234(X, Y, Z, 2), NOTHING_HELD, false),
        new Refusal("refused prepare", false, u -> u.slices.prepareImportBuffer_1234(X, 0, Z, 2), NOTHING_HELD, false),
        new Refusal("grown extent", false, u -> {
            u.slices.SetWholeExtent(0, X - 1, 0, Y - 1, 0, 2 * Z - 1);
            u.slices.SetDataExtentToWholeExtent();
        }, "ERROR: vtkImageImportZorvane::ExecuteData: the data extent needs 65536 bytes, the slices hold 32768\n",
            false),
        new Refusal("bit scalars", false, u -> u.slices.SetDataScalarType(VTK_BIT),
            "ERROR: vtkImageImportZorvane::ExecuteData: scalar type 1 is not a type of fixed-size numbers\n", false),
        new Refusal("no pixel source", true, null,
            "Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", false),
        new Refusal("failing pixel source", true, u -> u.peer.fail = true,
            "Error: vtkDicomImageImportZorvane.ExecuteData: getShortArray threw an exception\n", true),
    };

    static String dims(vtkImageData image) {
        int[] d = image.GetDimensions();
        return d[0] + "x" + d[1] + "x" + d[2];
    }

    static void checkVolume(String what, vtkImageData out, double scale) {
        Check.eq(what + ": dimensions", X + "x" + Y + "x" + Z, dims(out));
        int wrong = 0;
        for (int i = 0; i < VOXELS; i++) {
            if (out.GetScalarComponentAsDouble(i % X, i / X % Y, i / (X * Y), 0) != scale * voxel(i)) wrong++;
        }
        Check.eq(what + ": wrong voxels", 0, wrong);
    }

    static void checkOneVoxelOfZero(String what, vtkImageData out) {
        Check.eq(what + ": dimensions", "1x1x1", dims(out));
        Check.eq(what + ": values", 1L, out.GetPointData().GetScalars().GetNumberOfValues());
        Check.eq(what + ": the voxel", 0.0, out.GetScalarComponentAsDouble(0, 0, 0, 0));
    }

    static void refusal(Refusal r, Filter f) {
        String what = r.what + " read by " + f.name;
        Upstream up = new Upstream(r.dicom);
        vtkImageAlgorithm filter = f.make.get();
        filter.SetInputConnection(up.importer().GetOutputPort());
        if (r.refuse != null) {
            up.restore();
            Check.eq(what + ": first update", 1, filter.GetExecutive().Update(0));
            checkVolume(what + ": first update", filter.GetOutput(), f.scale);
            r.refuse.accept(up);
        } else {
            up.importer().SetWholeExtent(0, X - 1, 0, Y - 1, 0, Z - 1);
            up.importer().SetDataExtentToWholeExtent();
        }
        up.importer().Modified();
        long before = filter.GetOutput().GetMTime();

        Check.isTrue(what + ": capture the error stream", NativeStderr.start());
        int updated = filter.GetExecutive().Update(0);
        byte[] text = NativeStderr.stop();
        String errors = text == null ? "" : new String(text, StandardCharsets.UTF_8);
        Check.isTrue(what + ": message, got <" + errors + ">", errors.startsWith(r.message));
        checkOneVoxelOfZero(what + ": importer output", up.importer().GetOutput());
        if (r.requestFails) {
            Check.eq(what + ": update", 0, updated);
            Check.eq(what + ": the filter did not run", before, filter.GetOutput().GetMTime());
        } else {
            Check.eq(what + ": update", 1, updated);
            checkOneVoxelOfZero(what + ": filter output", filter.GetOutput());
        }

        up.restore();
        Check.eq(what + ": update after restore", 1, filter.GetExecutive().Update(0));
        checkVolume(what + ": after restore", filter.GetOutput(), f.scale);
        filter.Delete();
        up.delete();
    }

    public static void main(String[] args) {
        VtkLibraries.load(args[0]);
        for (Refusal r : REFUSALS) {
            for (Filter f : FILTERS) Check.run(r.what + " / " + f.name, () -> refusal(r, f));
        }
        // Some of the library's messages end without a line end: end the line
        // before the summary.
        System.err.println();
        Check.finish();
    }
}
