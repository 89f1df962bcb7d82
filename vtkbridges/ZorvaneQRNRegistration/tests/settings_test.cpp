// The settings worked out from the reference geometry and the caller's
// overrides, as tables; the voxel-type and downsampling maps; the log lines
// of a volume.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include <vtkType.h>

#include "optimizer_settings.h"
#include "transform_checks.h"
#include "volume_description.h"

namespace {

using zv::qrn::computeDefaultOptimizerSettings;

TEST(OptimizerSettings, FromReferenceGeometry) {
  const struct {
    const char* what;
    WbBox3f box;
    WbVec3i dims;
    WbVec3i coarsest;
    float initialStep;
    float finalStep;
  } cases[] = {
      // 0.5 x 0.5 x 3 mm: s = x, m = y, l = z.
      {"thick slices", {0, 255.5f, 0, 255.5f, 0, 297}, {512, 512, 100}, {8, 8, 1}, 51.2f, 0.5f / 6},
      {"isotropic 256", {0, 255, 0, 255, 0, 255}, {256, 256, 256}, {8, 8, 8}, 51.2f, 1.0f / 6},
      {"small isotropic", {0, 19, 0, 19, 0, 19}, {20, 20, 20}, {1, 1, 1}, 4.0f, 1.0f / 6},
      // 1 x 2 x 1 mm: l = y; s ties between x and z and goes to x; m = z.
      // coarsest_l = int(8 * 0.5 * 4 / 3) = 5.
      {"anisotropic y", {0, 99, 0, 198, 0, 99}, {100, 100, 100}, {8, 5, 8}, 20.0f, 1.0f / 6},
      // 0.8 x 0.9 x 1 mm: ratios 0.889 and 0.8 are below 0.9.
      {"mildly anisotropic", {0, 79.2f, 0, 89.1f, 0, 99}, {100, 100, 100}, {8, 7, 8}, 16.0f, 0.8f / 6},
      // 0.95 x 1 x 1: ratios 0.95 both, isotropic enough: dims / 30.
      {"nearly isotropic", {0, 94.05f, 0, 99, 0, 99}, {100, 100, 100}, {3, 3, 3}, 19.0f, 0.95f / 6},
      // Largest dim tie goes to x: N = 64 with x's voxel size 2.
      {"dims tie", {0, 126, 0, 63, 0, 31.5f}, {64, 64, 64}, {2, 4, 8}, 25.6f, 0.5f / 6},
      // One slice: its voxel size divides by 1 and is 0, so s = z with v_s = 0:
      // dims / 30, and the final step comes from m.
      {"one slice", {0, 63, 0, 127, 5, 5}, {64, 128, 1}, {2, 4, 1}, 25.6f, 1.0f / 6},
      {"no dims", {0, 1, 0, 1, 0, 1}, {0, 0, 0}, {1, 1, 1}, 0.0f, 1.0f / 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const zv::qrn::OptimizerSettings s = computeDefaultOptimizerSettings(c.box, c.dims);
    EXPECT_EQ(c.coarsest, s.coarsest) << s.coarsest[0] << ", " << s.coarsest[1] << ", " << s.coarsest[2];
    EXPECT_NEAR(c.initialStep, s.step[0], 1e-4f);
    EXPECT_NEAR(c.finalStep, s.step[1], 1e-6f);
  }
}

TEST(OptimizerSettings, CallerOverrides) {
  const zv::qrn::OptimizerSettings computed =
      computeDefaultOptimizerSettings({0, 255, 0, 255, 0, 255}, {256, 256, 256});
  const float none[2] = {0, 0}, half[2] = {0, 5}, negative[2] = {-1, 5}, given[2] = {2, 0.1f};
  const int noneC[3] = {0, 0, 0}, partC[3] = {4, 4, 0}, givenC[3] = {4, 2, 1};
  const struct {
    const char* what;
    const float* step;
    const int* coarsest;
    WbVec2f expectedStep;
    WbVec3i expectedCoarsest;
    std::string log;
  } cases[] = {
      {"nulls count as absent", nullptr, nullptr, computed.step, computed.coarsest, ""},
      {"zeros", none, noneC, computed.step, computed.coarsest, ""},
      {"one step 0", half, partC, computed.step, computed.coarsest, ""},
      {"a negative step", negative, nullptr, computed.step, computed.coarsest, ""},
      {"both given", given, givenC, WbVec2f(2, 0.1f), WbVec3i(4, 2, 1),
       "Use ZV OptimizerStep instead of computed (51.2, 0.166667)\n"
       "Use ZV CoarsestResampling instead of computed (8, 8, 8)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zv::qrn::OptimizerSettings s = computed;
    std::ostringstream log;
    zv::qrn::applyOverrides(s, c.step, c.coarsest, log);
    EXPECT_EQ(c.expectedStep, s.step);
    EXPECT_EQ(c.expectedCoarsest, s.coarsest);
    EXPECT_EQ(c.log, log.str());
  }
}

TEST(VolumeDescription, VoxelTypesAndFactors) {
  const struct {
    int vtkType;
    int code;  // -1: refused
  } types[] = {{VTK_CHAR, 9},           {VTK_SIGNED_CHAR, 9},   {VTK_UNSIGNED_CHAR, 0}, {VTK_SHORT, 1},
               {VTK_UNSIGNED_SHORT, 7}, {VTK_INT, 2},           {VTK_FLOAT, 3},         {VTK_DOUBLE, 4},
               {VTK_BIT, -1},           {VTK_UNSIGNED_INT, -1}, {VTK_LONG_LONG, -1},    {VTK_ID_TYPE, -1}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.vtkType);
    const auto type = zv::qrn::voxelTypeOf(t.vtkType);
    EXPECT_EQ(t.code, type ? type->code() : -1);
  }
  const struct {
    int factor;
    KpVolmerge::DownsamplingFactor engine;
    int logged;
  } factors[] = {{1, KpVolmerge::Factor1, 1},  {2, KpVolmerge::Factor2, 2}, {4, KpVolmerge::Factor4, 4},
                 {8, KpVolmerge::Factor8, 8},  {3, KpVolmerge::Factor4, 4}, {0, KpVolmerge::Factor4, 4},
                 {-2, KpVolmerge::Factor4, 4}, {16, KpVolmerge::Factor4, 4}};
  for (const auto& f : factors) {
    SCOPED_TRACE(f.factor);
    EXPECT_EQ(f.engine, zv::qrn::downsamplingOf(f.factor).factor);
    EXPECT_EQ(f.logged, zv::qrn::downsamplingOf(f.factor).logged);
  }
}

TEST(VolumeDescription, LogLines) {
  zv::qrn::VolumeDescription volume;
  volume.dims = WbVec3i(64, 32, 16);
  volume.box = WbBox3f(0, 63, -1.5f, 45, 0, 37.5f);
  volume.roi = WbBox3i(0, 63, 0, 31, 0, 15);
  std::ostringstream log;
  zv::qrn::logVolume(log, "Model", volume, 4);
  EXPECT_EQ(
      "Model : Dims : [64 , 32,16]\n"
      "Model : ROI : X=[0 : 63] Y=[0 : 31] Z=[0 : 15]\n"
      "Model : Bounding Box (in mm [min : max]) : X=[0 : 63] Y=[-1.5 : 45] Z=[0 : 37.5]\n"
      "Model : Downsampling factor : 4\n",
      log.str());
}

// The starting transforms refused: the boundary of the smallest row scale the
// engine can take apart, rows that lean on each other, elements that are not
// finite. The row-vector convention puts the translation in row 3.
TEST(TransformChecks, StartingTransforms) {
  auto rows = [](float x0, float x1, float x2, float y0, float y1, float y2, float z0, float z1, float z2) {
    return WbMat4<float>(x0, x1, x2, 0, y0, y1, y2, 0, z0, z1, z2, 0, 5, -7, 1e6f, 1);
  };
  const struct {
    const char* what;
    WbMat4<float> m;
    bool accepted;
  } cases[] = {
      {"identity with a translation", rows(1, 0, 0, 0, 1, 0, 0, 0, 1), true},
      {"mirror and scales", rows(-2, 0, 0, 0, 0.5f, 0, 0, 0, -3), true},
      {"scale 0.0011", rows(0.0011f, 0, 0, 0, 1, 0, 0, 0, 1), true},
      {"scale 0.0009", rows(1, 0, 0, 0, 1, 0, 0, 0, 0.0009f), false},
      {"x leans on y", rows(1, 1.0005f, 0, 1, 1, 0, 0, 0, 1), false},
      {"x leans less on y", rows(1, 1.01f, 0, 1, 1, 0, 0, 0, 1), true},
      {"zero", rows(0, 0, 0, 0, 0, 0, 0, 0, 0), false},
      {"one zero row", rows(1, 0, 0, 0, 0, 0, 0, 0, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.accepted, zv::qrn::startingTransformProblem(c.m).empty()) << zv::qrn::startingTransformProblem(c.m);
  }
  for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
    for (int at : {0, 7, 13, 15}) {
      WbMat4<float> m;
      m[at / 4][at % 4] = bad;
      EXPECT_FALSE(zv::qrn::isFinite(m));
      EXPECT_NE(std::string::npos, zv::qrn::startingTransformProblem(m).find("not a finite number"));
    }
  }
}

// Boxes that touch meet; a box moved one step past the reference does not,
// whichever axis and side; a rotated box meets through its corner.
TEST(TransformChecks, BoxesMeet) {
  const WbBox3f box(0, 10, 0, 20, 0, 30);
  const float size[3] = {10, 20, 30};
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      SCOPED_TRACE(std::to_string(axis) + (side > 0 ? " +" : " -"));
      WbMat4<float> touching, apart;
      touching[3][axis] = side * size[axis];
      apart[3][axis] = side * (size[axis] + 0.01f);
      EXPECT_TRUE(zv::qrn::boxesMeet(box, box, touching));
      EXPECT_FALSE(zv::qrn::boxesMeet(box, box, apart));
    }
  }
  // A quarter turn about z maps (x, y) to (-y, x): the box spans x -20..0.
  WbMat4<float> turned(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_TRUE(zv::qrn::boxesMeet(box, box, turned));
  turned[3][0] = -0.01f;
  EXPECT_FALSE(zv::qrn::boxesMeet(box, box, turned));
  WbMat4<float> far;
  far[3][1] = 1e30f;
  EXPECT_FALSE(zv::qrn::boxesMeet(box, box, far));
}

}  // namespace
