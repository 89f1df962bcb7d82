// The DICOM importer without a JVM: a fake pixel source stands in for the
// Java peer, and each execution is checked against what the source wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include "vtkDicomImageImportZorvane.h"

namespace {

using Importer = vtkSmartPointer<vtkDicomImageImportZorvane>;

// A source that writes value i at index i (offset by a per-call base so each
// execution is told apart), or fails; it records what it was asked for.
struct FakeSource {
  bool fail = false;
  int calls = 0;
  int64_t lastCount = -1;
  int16_t base = -300;

  vtkDicomImageImportZorvane::PixelSource source() {
    return [this](int16_t* into, int64_t count) {
      ++calls;
      lastCount = count;
      if (fail) return false;
      for (int64_t i = 0; i < count; ++i) into[i] = static_cast<int16_t>(base + 7 * i);
      return true;
    };
  }
};

Importer importer(int nx, int ny, int nz, int components) {
  Importer result = Importer::Take(vtkDicomImageImportZorvane::New());
  result->SetWholeExtent(0, nx - 1, 0, ny - 1, 0, nz - 1);
  result->SetDataExtentToWholeExtent();
  result->SetNumberOfScalarComponents(components);
  return result;
}

std::string update(vtkDicomImageImportZorvane* dicom) {
  testing::internal::CaptureStderr();
  dicom->Modified();
  dicom->Update();
  return testing::internal::GetCapturedStderr();
}

int voxelsOf(vtkImageData* image) {
  const int* dims = image->GetDimensions();
  return dims[0] * dims[1] * dims[2];
}

TEST(DicomImport, OutputHoldsWhatTheSourceWrote) {
  const struct { int nx, ny, nz, components; } shapes[] = {{4, 3, 2, 1}, {3, 2, 2, 3}, {5, 1, 1, 1}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.nx) + "x" + std::to_string(shape.ny) + "x" + std::to_string(shape.nz) + "x" +
                 std::to_string(shape.components));
    Importer dicom = importer(shape.nx, shape.ny, shape.nz, shape.components);
    FakeSource fake;
    dicom->setPixelSource(fake.source());
    EXPECT_EQ("", update(dicom));
    const int64_t values = int64_t{shape.nx} * shape.ny * shape.nz * shape.components;
    EXPECT_EQ(values, fake.lastCount);
    vtkImageData* out = dicom->GetOutput();
    ASSERT_EQ(VTK_SHORT, out->GetScalarType());
    ASSERT_EQ(shape.components, out->GetNumberOfScalarComponents());
    ASSERT_EQ(shape.nx * shape.ny * shape.nz, voxelsOf(out));
    int wrong = 0;
    for (int z = 0; z < shape.nz; ++z)
      for (int y = 0; y < shape.ny; ++y)
        for (int x = 0; x < shape.nx; ++x)
          for (int c = 0; c < shape.components; ++c) {
            const int64_t i = ((int64_t{z} * shape.ny + y) * shape.nx + x) * shape.components + c;
            if (out->GetScalarComponentAsDouble(x, y, z, c) != static_cast<int16_t>(-300 + 7 * i)) ++wrong;
          }
    EXPECT_EQ(0, wrong);
    // Each execution asks the source afresh.
    fake.base = 1000;
    EXPECT_EQ("", update(dicom));
    EXPECT_EQ(2, fake.calls);
    EXPECT_EQ(1000, dicom->GetOutput()->GetScalarComponentAsDouble(0, 0, 0, 0));
  }
}

// The one voxel of a refused execution, written with 0.
void expectOneVoxelOfZero(vtkImageData* out) {
  EXPECT_EQ(1, voxelsOf(out));
  ASSERT_NE(nullptr, out->GetPointData()->GetScalars());
  EXPECT_EQ(1, out->GetPointData()->GetScalars()->GetNumberOfValues());
  EXPECT_EQ(0.0, out->GetScalarComponentAsDouble(0, 0, 0, 0));
}

// Without a source, or when it fails, the output is one voxel of 0. A source
// fails only once the whole extent has been announced: the request then
// fails too, which VTK reports.
TEST(DicomImport, NoSourceOrAFailingSourceGivesOneVoxel) {
  Importer dicom = importer(4, 4, 1, 1);
  EXPECT_EQ("Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", update(dicom));
  expectOneVoxelOfZero(dicom->GetOutput());

  FakeSource fake;
  fake.fail = true;
  dicom->setPixelSource(fake.source());
  const std::string errors = update(dicom);
  EXPECT_EQ(std::string::npos, errors.find("vtkDicomImageImportZorvane")) << "a failing source writes its own message";
  EXPECT_NE(std::string::npos, errors.find("returned failure for request")) << errors;
  EXPECT_EQ(1, fake.calls);
  expectOneVoxelOfZero(dicom->GetOutput());

  fake.fail = false;
  update(dicom);
  EXPECT_EQ(16, voxelsOf(dicom->GetOutput()));

  dicom->setPixelSource(nullptr);
  EXPECT_EQ("Error: vtkDicomImageImportZorvane.ExecuteData: dicomImage not set\n", update(dicom));
  expectOneVoxelOfZero(dicom->GetOutput());
}

TEST(DicomImport, PrintSelfTellsWhetherASourceIsSet) {
  Importer dicom = importer(2, 2, 1, 1);
  for (bool set : {false, true}) {
    FakeSource fake;
    if (set) dicom->setPixelSource(fake.source());
    std::ostringstream text;
    dicom->Print(text);
    EXPECT_NE(std::string::npos, text.str().find(set ? "PixelSource: set\n" : "PixelSource: none\n")) << text.str();
  }
  EXPECT_STREQ("vtkImageImport", dicom->GetClassName());
}

}  // namespace
