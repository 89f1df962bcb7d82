// Filters downstream of a refusing importer, the way an application updates
// them: the importer delivers a volume, the filter reads it, the importer is
// made to refuse and the filter is updated again. The filter either reads the
// one voxel of 0 the importer announced, or its request fails and it does not
// run; it never reads an extent the importer did not deliver (the sanitizer
// build catches such a read). Afterwards the volume flows again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkExecutive.h>
#include <vtkImageCast.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkImageShiftScale.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include "vtkDicomImageImportZorvane.h"
#include "vtkImageImportZorvane.h"

namespace {

// 32 * 32 * 16 = 16384 voxels. The byte counts in the expected messages and the "32x32x16" at the
// end of the test spell these sizes out, so they change together.
constexpr int kX = 32, kY = 32, kZ = 16;
constexpr int kVoxels = kX * kY * kZ;

// An importer of kX x kY x kZ shorts of either kind, with what it delivers
// when nothing is refused.
struct Upstream {
  bool dicom = false;
  std::vector<int16_t> voxels;
  // Only the pointer that matches `dicom` is set; the other stays null.
  vtkSmartPointer<vtkImageImportZorvane> slices;
  vtkSmartPointer<vtkDicomImageImportZorvane> pixels;
  // Read by the source at each call, so setting it makes the next execution fail without replacing
  // the source.
  bool sourceFails = false;

  explicit Upstream(bool isDicom) : dicom(isDicom), voxels(kVoxels) {
    // Values run from -999 to 999, so they also fit a short when doubled. The period 1999 is no
    // multiple of a row (32) or a slice (1024), so a shifted row or slice shows up as wrong
    // voxels. Voxel 0 is -999, which tells it from the 0 of a refusal.
    for (int i = 0; i < kVoxels; ++i) voxels[static_cast<size_t>(i)] = static_cast<int16_t>(i % 1999 - 999);
    if (dicom) {
      pixels = vtkSmartPointer<vtkDicomImageImportZorvane>::Take(vtkDicomImageImportZorvane::New());
    } else {
      slices = vtkSmartPointer<vtkImageImportZorvane>::Take(vtkImageImportZorvane::New());
    }
    restore();
  }

  vtkImageImport* importer() const {
    return dicom ? static_cast<vtkImageImport*>(pixels) : static_cast<vtkImageImport*>(slices);
  }

  // Back to delivering the volume.
  void restore() {
    // Undoes each setting the refusals below change; a new refusal that touches another setting
    // needs its reset here. The extent and scalar type come before importAll, which checks both
    // against the buffer.
    vtkImageImport* i = importer();
    i->SetWholeExtent(0, kX - 1, 0, kY - 1, 0, kZ - 1);
    i->SetDataExtentToWholeExtent();
    i->SetDataScalarType(VTK_SHORT);
    i->SetNumberOfScalarComponents(1);
    i->SetDataExtentCallback(nullptr);
    if (dicom) {
      sourceFails = false;
      // The source captures this object's address, so an Upstream must not be copied or moved
      // while its importer can still execute.
      pixels->setPixelSource([this](int16_t* into, int64_t count) {
        if (sourceFails) {
          std::fputs("the pixel source failed\n", stderr);
          return false;
        }
        std::copy(voxels.begin(), voxels.begin() + count, into);
        return true;
      });
    } else {
      // A failed ASSERT leaves only this function, not the test that called it.
      ASSERT_EQ(0, slices->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::SHORT));
      // The offset counts elements, the size counts bytes: slice 3 starts at element 3072 and is
      // 2048 bytes long.
      for (int k = 0; k < kZ; ++k) ASSERT_EQ(0, slices->addSlice(k, kX * kY * 2, &voxels[k * kX * kY]));
      ASSERT_EQ(0, slices->importAll(0));
    }
    i->Modified();
  }
};

// A factory rather than a filter, so that each combination starts with a new filter that has no
// earlier output.
struct FilterKind {
  const char* name;
  std::function<vtkSmartPointer<vtkImageAlgorithm>()> make;
  double scale;  // output voxel = scale * input voxel
};

const FilterKind kFilters[] = {
    {"vtkImageShiftScale",
     [] {
       auto f = vtkSmartPointer<vtkImageShiftScale>::New();
       f->SetScale(2.0);
       return vtkSmartPointer<vtkImageAlgorithm>(f);
     },
     2.0},
    {"vtkImageCast",
     [] {
       auto f = vtkSmartPointer<vtkImageCast>::New();
       // A float holds each short exactly, so the voxels can be compared with !=.
       f->SetOutputScalarTypeToFloat();
       return vtkSmartPointer<vtkImageAlgorithm>(f);
     },
     1.0},
    {"vtkImageReslice", [] { return vtkSmartPointer<vtkImageAlgorithm>(vtkSmartPointer<vtkImageReslice>::New()); },
     1.0},
};

// How many voxels of the filter's output differ from the volume's.
int wrongVoxels(vtkImageData* out, const Upstream& up, double scale) {
  // x runs fastest, then y, then z: i = 1061 is x = 5, y = 33 % 32 = 1, z = 1.
  int wrong = 0;
  for (int i = 0; i < kVoxels; ++i)
    if (out->GetScalarComponentAsDouble(i % kX, i / kX % kY, i / (kX * kY), 0) != scale * up.voxels[size_t(i)]) ++wrong;
  return wrong;
}

std::string dims(vtkImageData* image) {
  const int* d = image->GetDimensions();
  return std::to_string(d[0]) + "x" + std::to_string(d[1]) + "x" + std::to_string(d[2]);
}

// A data extent that grows past the slices while the data is produced,
// after the information pass announced the volume.
int* grownDataExtent(void*) {
  // Static because the importer reads the extent through the pointer after the function has
  // returned.
  static int extent[6] = {0, kX - 1, 0, kY - 1, 0, 2 * kZ - 1};
  return extent;
}

// OneVoxel is for refusals the information pass can already see, RequestFails for those that only
// show up while the data is produced.
enum class Outcome { OneVoxel, RequestFails };

struct Refusal {
  const char* what;
  bool dicom;
  // Runs after a successful update and may only use the importer that `dicom` selects.
  std::function<void(Upstream&)> refuse;
  const char* message;
  Outcome outcome;
};

// 16384 voxels of 2 bytes, against an empty imported block. A second prepare ends here too: its
// new buffer is not imported yet.
constexpr const char* kNothingHeld =
    "ERROR: vtkImageImportZorvane::ExecuteData: the data extent needs 32768 bytes, the slices hold 0\n";
constexpr const char* kGrown =
    "ERROR: vtkImageImportZorvane::ExecuteData: the data extent needs 65536 bytes, the slices hold 32768\n";

const Refusal kRefusals[] = {
    {"cleanMemory", false, [](Upstream& u) { u.slices->cleanMemory(); }, kNothingHeld, Outcome::OneVoxel},
    {"second prepare", false,
     [](Upstream& u) { EXPECT_EQ(0, u.slices->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::SHORT)); },
     kNothingHeld, Outcome::OneVoxel},
    {"refused prepare", false,
     [](Upstream& u) { EXPECT_EQ(-1, u.slices->prepareImportBuffer(kX, 0, kZ, vtkImageImportZorvane::SHORT)); },
     kNothingHeld, Outcome::OneVoxel},
    {"grown extent", false,
     [](Upstream& u) {
       // Set before the update, so the information pass sees the growth, unlike the callback row
       // below.
       u.slices->SetWholeExtent(0, kX - 1, 0, kY - 1, 0, 2 * kZ - 1);
       u.slices->SetDataExtentToWholeExtent();
     },
     kGrown, Outcome::OneVoxel},
    {"bit scalars", false, [](Upstream& u) { u.slices->SetDataScalarType(VTK_BIT); },
     "ERROR: vtkImageImportZorvane::ExecuteData: scalar type 1 is not a type of fixed-size numbers\n",
     Outcome::OneVoxel},
    {"extent grown while the data is produced", false,
     [](Upstream& u) { u.slices->SetDataExtentCallback(grownDataExtent); }, kGrown, Outcome::RequestFails},
    {"no pixel source", true, [](Upstream& u) { u.pixels->setPixelSource(nullptr); },
     "Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", Outcome::OneVoxel},
    {"empty data extent", true, [](Upstream& u) { u.pixels->SetDataExtent(0, kX - 1, 0, kY - 1, 1, 0); },
     "Error: vtkDicomImageImportZorvane.ExecuteData: empty data extent\n", Outcome::OneVoxel},
    {"failing pixel source", true, [](Upstream& u) { u.sourceFails = true; }, "the pixel source failed\n",
     Outcome::RequestFails},
};

TEST(Downstream, FilterOfARefusingImporterReadsOnlyWhatItGets) {
  for (const Refusal& r : kRefusals) {
    for (const FilterKind& kind : kFilters) {
      SCOPED_TRACE(std::string(r.what) + " read by " + kind.name);
      Upstream up(r.dicom);
      vtkSmartPointer<vtkImageAlgorithm> filter = kind.make();
      filter->SetInputConnection(up.importer()->GetOutputPort());
      int runs = 0;
      vtkNew<vtkCallbackCommand> counter;
      counter->SetClientData(&runs);
      // StartEvent fires when the filter begins to produce data, so `runs` counts real executions
      // and not mere requests.
      counter->SetCallback([](vtkObject*, unsigned long, void* runs, void*) { ++*static_cast<int*>(runs); });
      filter->AddObserver(vtkCommand::StartEvent, counter);
      // The executive's Update returns the status of the request, which the filter's own Update
      // does not.
      ASSERT_EQ(1, filter->GetExecutive()->Update(0));
      ASSERT_EQ(0, wrongVoxels(filter->GetOutput(), up, kind.scale));

      r.refuse(up);
      up.importer()->Modified();
      testing::internal::CaptureStderr();
      const int updated = filter->GetExecutive()->Update(0);
      const std::string errors = testing::internal::GetCapturedStderr();
      // The message has to come first; VTK may add its own report of the failed request after it.
      EXPECT_EQ(0u, errors.find(r.message)) << errors;
      // The importer's own output is the one voxel of 0 either way.
      vtkImageData* delivered = up.importer()->GetOutput();
      EXPECT_EQ("1x1x1", dims(delivered));
      ASSERT_NE(nullptr, delivered->GetPointData()->GetScalars());
      EXPECT_EQ(1, delivered->GetPointData()->GetScalars()->GetNumberOfValues());
      EXPECT_EQ(0.0, delivered->GetScalarComponentAsDouble(0, 0, 0, 0));
      if (r.outcome == Outcome::OneVoxel) {
        EXPECT_EQ(1, updated);
        // One run for the volume and one for the single voxel.
        EXPECT_EQ(2, runs);
        vtkImageData* out = filter->GetOutput();
        EXPECT_EQ("1x1x1", dims(out));
        ASSERT_NE(nullptr, out->GetPointData()->GetScalars());
        EXPECT_EQ(1, out->GetPointData()->GetScalars()->GetNumberOfValues());
        // Scaling by 2, casting and reslicing all keep 0 at 0, so one check serves each filter.
        EXPECT_EQ(0.0, out->GetScalarComponentAsDouble(0, 0, 0, 0));
      } else {
        EXPECT_EQ(0, updated);
        EXPECT_EQ(1, runs) << "the filter ran on a failed request";
      }

      // A refusal or a failed request must leave nothing behind that stops the same pipeline from
      // delivering again.
      up.restore();
      EXPECT_EQ(1, filter->GetExecutive()->Update(0));
      // Asserted first, since wrongVoxels indexes the full volume.
      ASSERT_EQ(dims(filter->GetOutput()), "32x32x16");
      EXPECT_EQ(0, wrongVoxels(filter->GetOutput(), up, kind.scale));
    }
  }
}

}  // namespace
