// The poly line: one cell through the points in order, rebuilt by each create.
#include <gtest/gtest.h>

#include <vector>

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include "vtkPolyLineZorvane.h"

namespace {

TEST(PolyLine, OneCellThroughThePointsInOrder) {
  const std::vector<double> first = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> second = {-1, -2, -3, 10, 20, 30};
  const struct {
    const char* what;
    const std::vector<double>* xyz;
    int count;
  } cases[] = {{"three points", &first, 3}, {"two points, rebuilt", &second, 2}, {"no points", nullptr, 0}};
  auto line = vtkSmartPointer<vtkPolyLineZorvane>::Take(vtkPolyLineZorvane::New());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    line->create(c.count, c.xyz ? c.xyz->data() : nullptr);
    ASSERT_EQ(c.count, line->GetNumberOfPoints());
    ASSERT_EQ(1, line->GetNumberOfCells());
    EXPECT_EQ(VTK_POLY_LINE, line->GetCellType(0));
    vtkNew<vtkIdList> ids;
    line->GetCellPoints(0, ids);
    ASSERT_EQ(c.count, ids->GetNumberOfIds());
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(i, ids->GetId(i));
      double p[3];
      line->GetPoint(i, p);
      for (int axis = 0; axis < 3; ++axis) EXPECT_EQ((*c.xyz)[static_cast<size_t>(3 * i + axis)], p[axis]);
    }
  }
}

TEST(PolyLine, MissingCoordinatesBuildNothing) {
  auto line = vtkSmartPointer<vtkPolyLineZorvane>::Take(vtkPolyLineZorvane::New());
  const double xyz[3] = {1, 2, 3};
  line->create(1, xyz);
  testing::internal::CaptureStderr();
  line->create(2, nullptr);
  line->create(-1, xyz);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, errors.find("ERROR: vtkPolyLineZorvane::create")) << errors;
  EXPECT_EQ(1, line->GetNumberOfPoints());
  EXPECT_EQ(1, line->GetNumberOfCells());
}

TEST(PolyLine, ClassConventions) {
  auto line = vtkSmartPointer<vtkPolyLineZorvane>::Take(vtkPolyLineZorvane::New());
  EXPECT_STREQ("vtkPolyLineZorvane", line->GetClassName());
  EXPECT_EQ(1, line->IsA("vtkPolyData"));
  EXPECT_EQ(1, line->IsA("vtkPolyLineZorvane"));
  EXPECT_EQ(0, line->IsA("vtkImageImport"));
  auto plain = vtkSmartPointer<vtkPolyData>::New();
  EXPECT_EQ(nullptr, vtkPolyLineZorvane::SafeDownCast(plain));
  auto other = vtkSmartPointer<vtkPolyLineZorvane>::Take(line->NewInstance());
  EXPECT_STREQ("vtkPolyLineZorvane", other->GetClassName());
}

}  // namespace
