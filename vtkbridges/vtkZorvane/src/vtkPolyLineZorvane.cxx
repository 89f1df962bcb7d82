/*
 * Turns a flat coordinate array into a data set with a single cell: create copies the points and
 * lists their ids in input order.
 */
#include "vtkPolyLineZorvane.h"

#include <cstdio>
#include <cstring>

#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>

vtkStandardNewMacro(vtkPolyLineZorvane);

void vtkPolyLineZorvane::create(int count, const double* xyz) {
  if (count < 0 || (count > 0 && !xyz)) {
    std::fprintf(stderr, "ERROR: vtkPolyLineZorvane::create: no coordinates for %d points\n", count);
    return;
  }
  vtkNew<vtkPoints> points;
  vtkNew<vtkIdList> ids;
  points->SetNumberOfPoints(count);
  ids->SetNumberOfIds(count);
  for (int i = 0; i < count; ++i) {
    points->SetPoint(i, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    ids->SetId(i, i);
  }
  // Allocate sets up the cell arrays that InsertNextCell appends to, so it has to come first.
  this->Allocate(4, count);
  this->SetPoints(points);
  this->InsertNextCell(VTK_POLY_LINE, ids);
}
