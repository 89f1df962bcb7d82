// The slice importer without a JVM: volumes assembled slice by slice, read
// back through a VTK pipeline and through getSlice, and every refusal.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

#include "vtkImageImportZorvane.h"

namespace {

using Slice = std::vector<uint8_t>;
using Importer = vtkSmartPointer<vtkImageImportZorvane>;

constexpr int kX = 5, kY = 3, kZ = 4;

// A slice whose every byte tells its slice number and position.
Slice patternSlice(int tag, int bytes) {
  Slice s(static_cast<size_t>(bytes));
  for (int i = 0; i < bytes; ++i) s[static_cast<size_t>(i)] = static_cast<uint8_t>(tag * 37 + i * 5 + 1);
  return s;
}

Slice copyOfSlice(vtkImageImportZorvane* importer, int slice, int bytes) {
  std::unique_ptr<char[]> copy(static_cast<char*>(importer->getSlice(slice)));
  if (!copy) return {};
  return Slice(copy.get(), copy.get() + bytes);
}

int scalarTypeOf(int elementSize) {
  return elementSize == 1 ? VTK_UNSIGNED_CHAR : elementSize == 2 ? VTK_SHORT : VTK_INT;
}

// Geometry of a kX x kY x kZ volume, set the way the Java side sets it.
void setGeometry(vtkImageImportZorvane* importer, int elementSize) {
  importer->SetWholeExtent(0, kX - 1, 0, kY - 1, 0, kZ - 1);
  importer->SetDataExtentToWholeExtent();
  importer->SetDataScalarType(scalarTypeOf(elementSize));
  importer->SetNumberOfScalarComponents(1);
}

std::string errorsOf(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

struct SizeCase {
  int dataSize;
  int elementSize;
};

class RoundTrip : public testing::TestWithParam<std::tuple<SizeCase, int>> {};

// Slices added, reordered (swap, copy), imported lent or given away, read by
// the pipeline and by getSlice, then cleaned up.
TEST_P(RoundTrip, SlicesComeBackThroughThePipelineAndGetSlice) {
  const auto [size, giveAway] = GetParam();
  const int e = size.elementSize;
  const int sliceBytes = kX * kY * e;
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  setGeometry(importer, e);
  ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, static_cast<vtkImageImportZorvane::DataSize>(size.dataSize)));
  EXPECT_EQ(e, importer->getDataTypeSize());
  EXPECT_EQ(kX, importer->getX());
  EXPECT_EQ(kY, importer->getY());

  std::vector<Slice> expected;
  for (int k = 0; k < kZ; ++k) {
    expected.push_back(patternSlice(k, sliceBytes));
    ASSERT_EQ(0, importer->addSlice(k, sliceBytes, expected.back().data()));
  }
  ASSERT_EQ(0, importer->swapImages(0, 2));
  std::swap(expected[0], expected[2]);
  ASSERT_EQ(0, importer->swapImages(1, 1));
  ASSERT_EQ(0, importer->copyImage(1, 3));
  expected[3] = expected[1];
  // A short slice fills only its start.
  const Slice head = patternSlice(9, e);
  ASSERT_EQ(0, importer->addSlice(3, e, head.data()));
  std::copy(head.begin(), head.end(), expected[3].begin());

  EXPECT_EQ(nullptr, importer->getSlice(0)) << "nothing is imported yet";
  ASSERT_EQ(0, importer->importAll(giveAway));
  importer->Update();
  vtkImageData* out = importer->GetOutput();
  ASSERT_EQ(scalarTypeOf(e), out->GetScalarType());
  const auto* voxels = static_cast<const uint8_t*>(out->GetScalarPointer());
  for (int k = 0; k < kZ; ++k) {
    SCOPED_TRACE("slice " + std::to_string(k));
    EXPECT_EQ(0, std::memcmp(expected[static_cast<size_t>(k)].data(), voxels + k * sliceBytes, sliceBytes));
    EXPECT_EQ(expected[static_cast<size_t>(k)], copyOfSlice(importer, k, sliceBytes));
  }

  EXPECT_EQ(0, importer->cleanMemory());
  EXPECT_EQ(nullptr, importer->GetImportVoidPointer());
  EXPECT_EQ(nullptr, importer->getSlice(0));
  EXPECT_EQ(0, importer->cleanMemory()) << "a second clean-up does nothing";
}

INSTANTIATE_TEST_SUITE_P(ElementSizes, RoundTrip,
                         testing::Combine(testing::Values(SizeCase{1, 1}, SizeCase{2, 2}, SizeCase{3, 2},
                                                          SizeCase{4, 4}),
                                          testing::Values(0, 1)));

constexpr const char* kNoBuffer = "ERROR: _prepareImportBuffer should be called first\n";

TEST(ImageImportRefusals, EveryOperationBeforePrepareIsRefused) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  const uint8_t byte = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> operations = {
      {"addSlice", [&] { return importer->addSlice(0, 1, &byte); }},
      {"copyImage", [&] { return importer->copyImage(0, 0); }},
      {"swapImages", [&] { return importer->swapImages(0, 0); }},
      {"importAll", [&] { return importer->importAll(1); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    int result = 0;
    EXPECT_EQ(kNoBuffer, errorsOf([&] { result = operation(); }));
    EXPECT_EQ(-1, result);
  }
  EXPECT_EQ(nullptr, importer->getSlice(0));
}

// Indices and byte counts outside the volume are refused and change nothing.
TEST(ImageImportRefusals, OutOfRangeSlicesAndCountsLeaveTheVolumeAsItWas) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  setGeometry(importer, 2);
  const int sliceBytes = kX * kY * 2;
  ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::SHORT));
  std::vector<Slice> expected;
  for (int k = 0; k < kZ; ++k) {
    expected.push_back(patternSlice(k, sliceBytes));
    ASSERT_EQ(0, importer->addSlice(k, sliceBytes, expected.back().data()));
  }
  const Slice tooLong = patternSlice(7, sliceBytes + 1);
  const struct {
    const char* what;
    std::function<int()> operation;
  } cases[] = {
      {"addSlice below 0", [&] { return importer->addSlice(-1, 2, tooLong.data()); }},
      {"addSlice at z", [&] { return importer->addSlice(kZ, 2, tooLong.data()); }},
      {"addSlice one byte too many", [&] { return importer->addSlice(0, sliceBytes + 1, tooLong.data()); }},
      {"addSlice negative count", [&] { return importer->addSlice(0, -1, tooLong.data()); }},
      {"addSlice without data", [&] { return importer->addSlice(0, 2, nullptr); }},
      {"copyImage from z", [&] { return importer->copyImage(kZ, 0); }},
      {"copyImage to -1", [&] { return importer->copyImage(0, -1); }},
      {"swapImages with z", [&] { return importer->swapImages(0, kZ); }},
      {"swapImages with INT_MIN", [&] { return importer->swapImages(INT_MIN, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int result = 0;
    const std::string errors = errorsOf([&] { result = c.operation(); });
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0u, errors.rfind("ERROR: vtkImageImportZorvane::", 0)) << errors;
  }
  ASSERT_EQ(0, importer->importAll(0));
  for (int k = 0; k < kZ; ++k) EXPECT_EQ(expected[static_cast<size_t>(k)], copyOfSlice(importer, k, sliceBytes));
  EXPECT_EQ(nullptr, importer->getSlice(kZ));
  EXPECT_EQ(nullptr, importer->getSlice(-1));
}

// The importer reads its whole data extent from the buffer: an extent larger
// than the slices is refused before the pipeline can read past them.
TEST(ImageImportRefusals, ImportOfAnExtentLargerThanTheBufferIsRefused) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  setGeometry(importer, 2);
  ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::BYTE));
  int result = 0;
  const std::string errors = errorsOf([&] { result = importer->importAll(1); });
  EXPECT_EQ(-1, result);
  EXPECT_EQ("ERROR: vtkImageImportZorvane::importAll: the data extent needs 120 bytes, the slices hold 60\n", errors);
  EXPECT_EQ(nullptr, importer->GetImportVoidPointer());
  importer->SetDataScalarType(VTK_UNSIGNED_CHAR);
  EXPECT_EQ(0, importer->importAll(1));
}

// A refused prepare stores the new sizes and keeps no buffer: the volume
// prepared before is neither written nor imported afterwards.
TEST(ImageImportRefusals, RefusedPrepareLeavesNoBuffer) {
  const struct {
    const char* what;
    int x, y, z;
    vtkImageImportZorvane::DataSize dataSize;
    const char* message;
  } cases[] = {
      // 2^60 bytes: more than the address space, so the allocation fails.
      {"out of memory", 1 << 20, 1 << 20, 1 << 20, vtkImageImportZorvane::BYTE,
       "ERROR: vtkImageImportZorvane::prepareImportBuffer: malloc: outOfMemory (requested 1099511627776 MB)\n"},
      // Beyond any addressable size: refused without an attempt.
      {"beyond any size", INT_MAX, INT_MAX, INT_MAX, vtkImageImportZorvane::INT,
       "ERROR: vtkImageImportZorvane::prepareImportBuffer: malloc: outOfMemory (requested "},
      {"a zero side", kX, 0, kZ, vtkImageImportZorvane::BYTE,
       "ERROR: vtkImageImportZorvane::prepareImportBuffer: invalid size 5 x 0 x 4\n"},
      {"a negative side", -kX, kY, kZ, vtkImageImportZorvane::BYTE,
       "ERROR: vtkImageImportZorvane::prepareImportBuffer: invalid size -5 x 3 x 4\n"},
  };
  for (const auto& c : cases) {
    for (int imported : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (imported ? ", after an import" : ""));
      Importer importer = Importer::Take(vtkImageImportZorvane::New());
      setGeometry(importer, 1);
      ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::BYTE));
      const Slice slice = patternSlice(3, kX * kY);
      ASSERT_EQ(0, importer->addSlice(2, kX * kY, slice.data()));
      if (imported) {
        ASSERT_EQ(0, importer->importAll(0));
      }
      int result = 0;
      const std::string errors = errorsOf([&] { result = importer->prepareImportBuffer(c.x, c.y, c.z, c.dataSize); });
      EXPECT_EQ(-1, result);
      // (The sanitizer build warns about the failed allocation first.)
      EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
      EXPECT_EQ(c.x, importer->getX());
      EXPECT_EQ(kNoBuffer, errorsOf([&] { result = importer->addSlice(2, kX * kY, slice.data()); }));
      EXPECT_EQ(-1, result);
      EXPECT_EQ(kNoBuffer, errorsOf([&] { result = importer->importAll(0); }));
      EXPECT_EQ(-1, result);
      EXPECT_EQ(nullptr, importer->GetImportVoidPointer());
      EXPECT_EQ(nullptr, importer->getSlice(2));
    }
  }
}

// The size codes a caller may hand over: 1 bytes, 2 and 3 shorts, 4 ints.
TEST(ImageImportRefusals, DataSizeCodesOfTheTable) {
  for (int code : {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 8, 100, INT_MAX}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(code >= 1 && code <= 4, vtkImageImportZorvane::isDataSizeCode(code));
  }
}

// A second prepare replaces the buffer: the importer no longer reads the old
// one, and neither the old nor a held buffer leaks (the sanitizer build checks).
TEST(ImageImportLifecycle, SecondPrepareDetachesAndReleasesTheOldBuffer) {
  for (int giveAway : {0, 1}) {
    SCOPED_TRACE(giveAway);
    Importer importer = Importer::Take(vtkImageImportZorvane::New());
    setGeometry(importer, 1);
    ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::BYTE));
    ASSERT_EQ(0, importer->importAll(giveAway));
    ASSERT_NE(nullptr, importer->GetImportVoidPointer());
    ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, 2 * kZ, vtkImageImportZorvane::BYTE));
    EXPECT_EQ(nullptr, importer->GetImportVoidPointer());
    EXPECT_EQ(nullptr, importer->getSlice(0)) << "the new buffer is not imported yet";
  }
  Importer held = Importer::Take(vtkImageImportZorvane::New());
  ASSERT_EQ(0, held->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::INT));
}

// Given away, the buffer belongs to the importer: the object no longer holds
// it, a second import is refused, and getSlice still reads it.
TEST(ImageImportLifecycle, GiveAwayHandsTheBufferOver) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  setGeometry(importer, 1);
  ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::BYTE));
  const Slice slice = patternSlice(1, kX * kY);
  ASSERT_EQ(0, importer->addSlice(1, kX * kY, slice.data()));
  ASSERT_EQ(0, importer->importAll(1));
  EXPECT_EQ(-1, importer->addSlice(1, kX * kY, slice.data()));
  EXPECT_EQ(-1, importer->importAll(1));
  EXPECT_EQ(slice, copyOfSlice(importer, 1, kX * kY));
}

// An output made by Update keeps its voxels whatever happens to the importer
// afterwards: a new prepare (whose buffer is filled with other bytes), a
// clean-up, or the importer's end. The sanitizer build catches a read of
// released memory; the comparison catches a read of memory used again.
TEST(ImageImportLifecycle, OutputOutlivesTheBuffer) {
  enum class After { SecondPrepare, CleanMemory, DeleteImporter };
  const struct {
    const char* what;
    After after;
  } ends[] = {{"second prepare", After::SecondPrepare},
              {"cleanMemory", After::CleanMemory},
              {"importer deleted", After::DeleteImporter}};
  const int sliceBytes = kX * kY;
  for (const auto& end : ends) {
    for (int giveAway : {0, 1}) {
      SCOPED_TRACE(std::string(end.what) + (giveAway ? ", given away" : ", lent"));
      Importer importer = Importer::Take(vtkImageImportZorvane::New());
      setGeometry(importer, 1);
      ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::BYTE));
      std::vector<Slice> expected;
      for (int k = 0; k < kZ; ++k) {
        expected.push_back(patternSlice(k, sliceBytes));
        ASSERT_EQ(0, importer->addSlice(k, sliceBytes, expected.back().data()));
      }
      ASSERT_EQ(0, importer->importAll(giveAway));
      importer->Update();
      vtkSmartPointer<vtkImageData> out = importer->GetOutput();
      switch (end.after) {
        case After::SecondPrepare:
          ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::BYTE));
          for (int k = 0; k < kZ; ++k) {
            const Slice other = patternSlice(k + 50, sliceBytes);
            ASSERT_EQ(0, importer->addSlice(k, sliceBytes, other.data()));
          }
          break;
        case After::CleanMemory:
          ASSERT_EQ(0, importer->cleanMemory());
          break;
        case After::DeleteImporter:
          importer = nullptr;
          break;
      }
      ASSERT_EQ(kX * kY * kZ, out->GetPointData()->GetScalars()->GetNumberOfValues());
      const auto* voxels = static_cast<const uint8_t*>(out->GetScalarPointer());
      for (int k = 0; k < kZ; ++k) {
        SCOPED_TRACE("slice " + std::to_string(k));
        EXPECT_EQ(0, std::memcmp(expected[static_cast<size_t>(k)].data(), voxels + k * sliceBytes, sliceBytes));
      }
      out = nullptr;  // the last owner of the voxels: they go with it
    }
  }
}

// Grows the extent past the imported voxels, updates (refused), puts it back
// and updates again: the voxels are there as they were.
void checkGrownExtentRefused(vtkImageImportZorvane* importer, const Slice (&slices)[2]) {
  importer->SetWholeExtent(0, 3, 0, 2, 0, 9);
  importer->SetDataExtentToWholeExtent();
  const std::string errors = errorsOf([&] { importer->Update(); });
  EXPECT_EQ("ERROR: vtkImageImportZorvane::ExecuteData: the data extent needs 120 bytes, the slices hold 24\n", errors);
  vtkImageData* out = importer->GetOutput();
  const int* dims = out->GetDimensions();
  EXPECT_EQ(1, dims[0] * dims[1] * dims[2]);
  ASSERT_NE(nullptr, out->GetPointData()->GetScalars());
  EXPECT_LE(out->GetPointData()->GetScalars()->GetNumberOfValues(), 24);

  importer->SetWholeExtent(0, 3, 0, 2, 0, 1);
  importer->SetDataExtentToWholeExtent();
  EXPECT_EQ("", errorsOf([&] { importer->Update(); }));
  out = importer->GetOutput();
  ASSERT_EQ(24, out->GetPointData()->GetScalars()->GetNumberOfValues());
  const auto* voxels = static_cast<const uint8_t*>(out->GetScalarPointer());
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(0, std::memcmp(slices[k].data(), voxels + 12 * k, 12));
    EXPECT_EQ(slices[k], copyOfSlice(importer, k, 12));
  }
}

// The geometry is checked again when the data is produced: an extent grown
// after importAll gives a one-voxel output and a message, not an output that
// claims more voxels than the buffer holds. Put back, the data flows again.
// The refusal writes nothing into the imported voxels, also when the output
// read them before (its array then wraps the block).
TEST(ImageImportLifecycle, ExtentGrownAfterImportIsRefusedAtUpdate) {
  for (bool updatedBefore : {false, true}) {
    SCOPED_TRACE(updatedBefore ? "updated before" : "first update refused");
    Importer importer = Importer::Take(vtkImageImportZorvane::New());
    importer->SetWholeExtent(0, 3, 0, 2, 0, 1);
    importer->SetDataExtentToWholeExtent();
    importer->SetDataScalarType(VTK_UNSIGNED_CHAR);
    ASSERT_EQ(0, importer->prepareImportBuffer(4, 3, 2, vtkImageImportZorvane::BYTE));
    const Slice slices[2] = {patternSlice(0, 12), patternSlice(1, 12)};
    for (int k = 0; k < 2; ++k) ASSERT_EQ(0, importer->addSlice(k, 12, slices[k].data()));
    ASSERT_EQ(0, importer->importAll(0));
    if (updatedBefore) importer->Update();
    checkGrownExtentRefused(importer, slices);
  }
}

// An importer of kX x kY x kZ shorts whose slices are imported and read by
// one Update; `expected` receives the voxels.
Importer importedShorts(int giveAway, std::vector<int16_t>& expected) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  setGeometry(importer, 2);
  EXPECT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::SHORT));
  expected.resize(kX * kY * kZ);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int16_t>(1000 - 37 * static_cast<int>(i));
  for (int k = 0; k < kZ; ++k) EXPECT_EQ(0, importer->addSlice(k, kX * kY * 2, &expected[k * kX * kY]));
  EXPECT_EQ(0, importer->importAll(giveAway));
  importer->Update();
  return importer;
}

// Once the voxels are gone (a clean-up, a new prepare, a refused one), an
// Update gives a one-voxel output that reads 0 and says why, like the other
// refusals at Update, instead of an output whose extent lies over nothing.
TEST(ImageImportLifecycle, UpdateAfterTheVoxelsWentAway) {
  const struct {
    const char* what;
    std::function<void(vtkImageImportZorvane*)> end;
  } ends[] = {
      {"cleanMemory", [](vtkImageImportZorvane* i) { EXPECT_EQ(0, i->cleanMemory()); }},
      {"second prepare",
       [](vtkImageImportZorvane* i) {
         EXPECT_EQ(0, i->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::SHORT));
       }},
      {"refused prepare",
       [](vtkImageImportZorvane* i) {
         errorsOf([&] { EXPECT_EQ(-1, i->prepareImportBuffer(kX, 0, kZ, vtkImageImportZorvane::SHORT)); });
       }},
  };
  for (const auto& e : ends) {
    for (int giveAway : {0, 1}) {
      SCOPED_TRACE(std::string(e.what) + (giveAway ? ", given away" : ", lent"));
      std::vector<int16_t> expected;
      Importer importer = importedShorts(giveAway, expected);
      vtkSmartPointer<vtkDataArray> kept = importer->GetOutput()->GetPointData()->GetScalars();
      e.end(importer);
      EXPECT_EQ("ERROR: vtkImageImportZorvane::ExecuteData: the data extent needs 120 bytes, the slices hold 0\n",
                errorsOf([&] { importer->Update(); }));
      vtkImageData* out = importer->GetOutput();
      const int* dims = out->GetDimensions();
      EXPECT_EQ(1, dims[0] * dims[1] * dims[2]);
      ASSERT_NE(nullptr, out->GetPointData()->GetScalars());
      EXPECT_EQ(1, out->GetPointData()->GetScalars()->GetNumberOfValues());
      EXPECT_EQ(0.0, out->GetScalarComponentAsDouble(0, 0, 0, 0));
      // The scalars taken from the earlier output still hold their voxels.
      ASSERT_EQ(kX * kY * kZ, kept->GetNumberOfValues());
      for (vtkIdType i = 0; i < kept->GetNumberOfValues(); ++i) ASSERT_EQ(expected[i], kept->GetComponent(i, 0));
    }
  }
}

// What VTK may do to the scalars of an output: give them memory of its own
// (a larger allocation, Initialize and a refill) or share their storage with
// another array. The imported voxels stay as they were, the other array
// reads them after the importer and the output are gone, and whatever memory
// the scalars end with is released by its owner (the sanitizer build checks).
TEST(ImageImportLifecycle, VtkMayReallocateTheOutputScalars) {
  const struct {
    const char* what;
    std::function<vtkSmartPointer<vtkDataArray>(vtkImageData*)> change;
  } changes[] = {
      {"AllocateScalars over a larger extent",
       [](vtkImageData* out) {
         out->SetExtent(0, 127, 0, 127, 0, 3);
         out->AllocateScalars(VTK_SHORT, 1);
         out->GetPointData()->GetScalars()->Fill(7);
         return vtkSmartPointer<vtkDataArray>();
       }},
      {"Initialize, Allocate and a refill",
       [](vtkImageData* out) {
         vtkDataArray* scalars = out->GetPointData()->GetScalars();
         scalars->Initialize();
         scalars->Allocate(kX * kY * kZ);
         scalars->SetNumberOfTuples(kX * kY * kZ);
         scalars->Fill(-5);
         return vtkSmartPointer<vtkDataArray>();
       }},
      {"more tuples",
       [](vtkImageData* out) {
         vtkDataArray* scalars = out->GetPointData()->GetScalars();
         scalars->SetNumberOfTuples(3 * kX * kY * kZ);
         scalars->Fill(3);
         return vtkSmartPointer<vtkDataArray>();
       }},
      {"storage shared with another array",
       [](vtkImageData* out) {
         vtkSmartPointer<vtkDataArray> other =
             vtkSmartPointer<vtkDataArray>::Take(vtkDataArray::CreateDataArray(VTK_SHORT));
         other->ShallowCopy(out->GetPointData()->GetScalars());
         return other;
       }},
  };
  for (const auto& c : changes) {
    for (int giveAway : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (giveAway ? ", given away" : ", lent"));
      std::vector<int16_t> expected;
      Importer importer = importedShorts(giveAway, expected);
      vtkSmartPointer<vtkImageData> out = importer->GetOutput();
      vtkSmartPointer<vtkDataArray> other = c.change(out);
      for (int k = 0; k < kZ; ++k) {
        const Slice slice = copyOfSlice(importer, k, kX * kY * 2);
        ASSERT_EQ(0, std::memcmp(&expected[k * kX * kY], slice.data(), slice.size())) << "slice " << k;
      }
      importer = nullptr;
      out = nullptr;
      if (other) {
        ASSERT_EQ(kX * kY * kZ, other->GetNumberOfValues());
        for (vtkIdType i = 0; i < other->GetNumberOfValues(); ++i) ASSERT_EQ(expected[i], other->GetComponent(i, 0));
      }
    }
  }
}

// The scalar types whose values are plain fixed-size numbers are imported,
// each with its own size: an extent that fills the 24 bytes exactly is read
// back, one value more is refused. Every other code (bits, strings,
// variants, objects, codes VTK does not know) is refused at importAll and,
// set afterwards, at Update with a one-voxel output.
TEST(ImageImportTypes, FixedSizeNumbersOnly) {
  const struct {
    int type;
    int size;
  } numbers[] = {{VTK_CHAR, 1},           {VTK_SIGNED_CHAR, 1}, {VTK_UNSIGNED_CHAR, 1},      {VTK_SHORT, 2},
                 {VTK_UNSIGNED_SHORT, 2}, {VTK_INT, 4},         {VTK_UNSIGNED_INT, 4},       {VTK_LONG, 8},
                 {VTK_UNSIGNED_LONG, 8},  {VTK_LONG_LONG, 8},   {VTK_UNSIGNED_LONG_LONG, 8}, {VTK_ID_TYPE, 8},
                 {VTK_FLOAT, 4},          {VTK_DOUBLE, 8}};
  constexpr int kBytes = 24;
  Slice bytes = patternSlice(4, kBytes);
  auto importer = [&](int type, int values) {
    Importer i = Importer::Take(vtkImageImportZorvane::New());
    i->SetWholeExtent(0, values - 1, 0, 0, 0, 0);
    i->SetDataExtentToWholeExtent();
    i->SetDataScalarType(type);
    EXPECT_EQ(0, i->prepareImportBuffer(kBytes, 1, 1, vtkImageImportZorvane::BYTE));
    EXPECT_EQ(0, i->addSlice(0, kBytes, bytes.data()));
    return i;
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(vtkImageScalarTypeNameMacro(n.type));
    Importer fits = importer(n.type, kBytes / n.size);
    ASSERT_EQ(0, fits->importAll(1));
    EXPECT_EQ("", errorsOf([&] { fits->Update(); }));
    vtkDataArray* scalars = fits->GetOutput()->GetPointData()->GetScalars();
    ASSERT_NE(nullptr, scalars);
    EXPECT_EQ(n.type == VTK_ID_TYPE ? VTK_ID_TYPE : n.type, scalars->GetDataType());
    EXPECT_EQ(n.size, scalars->GetDataTypeSize());
    ASSERT_EQ(kBytes / n.size, scalars->GetNumberOfValues());
    EXPECT_EQ(0, std::memcmp(bytes.data(), scalars->GetVoidPointer(0), kBytes));
    Importer over = importer(n.type, kBytes / n.size + 1);
    EXPECT_NE("", errorsOf([&] { EXPECT_EQ(-1, over->importAll(1)); }));
  }
  const int refused[] = {VTK_BIT, VTK_STRING, VTK_OPAQUE, VTK_VARIANT, VTK_OBJECT, 0, 99, -1};
  for (int type : refused) {
    SCOPED_TRACE(type);
    Importer i = importer(type, 8);
    std::string errors = errorsOf([&] { EXPECT_EQ(-1, i->importAll(0)); });
    EXPECT_NE(std::string::npos, errors.find("ERROR: vtkImageImportZorvane::importAll: ")) << errors;
    // Set after an accepted import, with an extent far past the block.
    i->SetDataScalarType(VTK_UNSIGNED_CHAR);
    ASSERT_EQ(0, i->importAll(0));
    i->SetWholeExtent(0, 2047, 0, 2047, 0, 255);
    i->SetDataExtentToWholeExtent();
    i->SetDataScalarType(type);
    errors = errorsOf([&] { i->Update(); });
    EXPECT_NE(std::string::npos, errors.find("ERROR: vtkImageImportZorvane::ExecuteData: ")) << errors;
    vtkImageData* out = i->GetOutput();
    EXPECT_EQ(1, out->GetNumberOfPoints());
    ASSERT_NE(nullptr, out->GetPointData()->GetScalars());
    EXPECT_EQ(1, out->GetPointData()->GetScalars()->GetNumberOfValues());
    EXPECT_EQ(bytes, copyOfSlice(i, 0, kBytes));
  }
}

// An empty extent (z from 1 to 0) is an empty output that VTK can copy.
TEST(ImageImportTypes, EmptyExtentGivesAnEmptyOutput) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  importer->SetWholeExtent(0, kX - 1, 0, kY - 1, 1, 0);
  importer->SetDataExtentToWholeExtent();
  importer->SetDataScalarType(VTK_SHORT);
  ASSERT_EQ(0, importer->prepareImportBuffer(kX, kY, kZ, vtkImageImportZorvane::SHORT));
  ASSERT_EQ(0, importer->importAll(0));
  EXPECT_EQ("", errorsOf([&] { importer->Update(); }));
  vtkImageData* out = importer->GetOutput();
  EXPECT_EQ(0, out->GetNumberOfPoints());
  ASSERT_NE(nullptr, out->GetPointData()->GetScalars());
  EXPECT_EQ(0, out->GetPointData()->GetScalars()->GetNumberOfValues());
  vtkNew<vtkImageData> copy;
  copy->DeepCopy(out);
  EXPECT_EQ(0, copy->GetNumberOfPoints());
}

TEST(ImageImportTypes, ClassConventions) {
  Importer importer = Importer::Take(vtkImageImportZorvane::New());
  EXPECT_STREQ("vtkImageImportZorvane", importer->GetClassName());
  const struct {
    const char* name;
    int answer;
  } names[] = {{"vtkImageImportZorvane", 1}, {"vtkImageImport", 1}, {"vtkAlgorithm", 1},
               {"vtkObjectBase", 1},         {"vtkPolyData", 0},    {"vtkImageImportZorvan", 0}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(n.answer, importer->IsA(n.name));
    EXPECT_EQ(n.answer, vtkImageImportZorvane::IsTypeOf(n.name));
  }
  auto plain = vtkSmartPointer<vtkImageImport>::New();
  EXPECT_EQ(nullptr, vtkImageImportZorvane::SafeDownCast(plain));
  EXPECT_EQ(importer.Get(), vtkImageImportZorvane::SafeDownCast(importer));
  vtkSmartPointer<vtkImageImportZorvane> other = vtkSmartPointer<vtkImageImportZorvane>::Take(importer->NewInstance());
  EXPECT_STREQ("vtkImageImportZorvane", other->GetClassName());
}

}  // namespace
