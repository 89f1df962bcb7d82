#include <gtest/gtest.h>

#include <vector>

#include "ResolutionPyramid.h"

namespace {

struct PyramidCase {
  const char* name;
  WbVec3d referenceVoxel, modelVoxel;
  WbVec3i coarsest;
  int dimension;
  std::vector<WbVec3i> reference;  // finest to coarsest
  std::vector<WbVec3i> model;      // empty: the same as the reference
};

std::string show(const WbVec3i& v) {
  return "(" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + ")";
}

TEST(ResolutionPyramid, FactorListsFromFinestToCoarsest) {
  const WbVec3d iso(1.0, 1.0, 1.0);
  const PyramidCase cases[] = {
      {"isotropic to 8", iso, iso, {8, 8, 8}, 3, {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {8, 8, 8}}, {}},
      {"last step 2.5", iso, iso, {10, 10, 10}, 3, {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {10, 10, 10}}, {}},
      {"to 12", iso, iso, {12, 12, 12}, 3, {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {8, 8, 8}, {12, 12, 12}}, {}},
      {"to 6", iso, iso, {6, 6, 6}, 3, {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {6, 6, 6}}, {}},
      {"thick slices",
       {0.5, 0.5, 2.0},
       {0.5, 0.5, 2.0},
       {8, 8, 2},
       3,
       {{1, 1, 1}, {2, 2, 1}, {4, 4, 2}, {8, 8, 2}},
       {}},
      {"one fine axis",
       {0.1, 1.0, 1.0},
       {0.1, 1.0, 1.0},
       {4, 8, 8},
       3,
       {{1, 1, 1}, {2, 1, 1}, {4, 1, 1}, {4, 2, 2}, {4, 4, 4}, {4, 8, 8}},
       {}},
      {"model matched to reference",
       {0.5, 0.5, 2.0},
       iso,
       {16, 16, 4},
       3,
       {{1, 1, 1}, {2, 2, 1}, {4, 4, 2}, {8, 8, 4}, {16, 16, 4}},
       {{1, 1, 1}, {1, 1, 2}, {2, 2, 4}, {4, 4, 8}, {8, 8, 8}}},
      {"single level", iso, iso, {1, 1, 1}, 3, {{1, 1, 1}}, {}},
      {"in-plane keeps z", iso, iso, {8, 8, 8}, 2, {{1, 1, 1}, {2, 2, 1}, {4, 4, 1}, {8, 8, 1}}, {}},
      {"unset dimension", iso, iso, {8, 8, 8}, -1, {}, {}},
  };
  for (const PyramidCase& c : cases) {
    SCOPED_TRACE(c.name);
    WbVec3i coarsest = c.coarsest;
    const std::vector<PyramidLevelFactors> levels =
        planPyramid(c.referenceVoxel, c.modelVoxel, coarsest, 2, c.dimension, false);
    const std::vector<WbVec3i>& model = c.model.empty() ? c.reference : c.model;
    ASSERT_EQ(levels.size(), c.reference.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(show(levels[i].reference), show(c.reference[i])) << "level " << i;
      EXPECT_EQ(show(levels[i].model), show(model[i])) << "level " << i;
    }
    if (c.dimension == 2) {
      EXPECT_EQ(coarsest[2], 1);  // written back
    }
  }
}

TEST(ResolutionPyramid, AxisOrderAndVoxelSize) {
  int order[3] = {-1, -1, -1};
  ASSERT_TRUE(pyramidAxisOrder({1.0, 1.0, 1.0}, 3, order));
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 0);
  ASSERT_TRUE(pyramidAxisOrder({0.5, 0.8, 2.0}, 3, order));  // L = 2, S = 0
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 1);
  EXPECT_EQ(order[2], 2);
  ASSERT_TRUE(pyramidAxisOrder({3.0, 0.5, 1.0}, 1, order));  // in-plane, y left out: L = 1, S = 2
  EXPECT_EQ(order[2], 1);
  int untouched[3] = {7, 7, 7};
  EXPECT_FALSE(pyramidAxisOrder({1.0, 1.0, 1.0}, -1, untouched));
  EXPECT_EQ(untouched[0], 7);

  WbBoundingBox box(WbBox3f(0.f, 63.f, -10.f, 10.f, 5.f, 5.f));
  const WbVec3d size = pyramidVoxelSize(box, {64, 5, 1});
  EXPECT_DOUBLE_EQ(size[0], 1.0);
  EXPECT_DOUBLE_EQ(size[1], 5.0);
  EXPECT_DOUBLE_EQ(size[2], 0.0);

  const WbVec3i dims = pyramidLevelDims({255, 64, 7}, {2, 4, 8});
  EXPECT_EQ(show(dims), show({128, 16, 1}));
}

}  // namespace
