// vtkPolyLineZorvane: a vtkPolyData holding one poly line through points
// handed over as a flat array of coordinates.
#pragma once

#include <vtkPolyData.h>

#include "vtkZorvaneExport.h"

class VTKZORVANE_EXPORT vtkPolyLineZorvane : public vtkPolyData {
 public:
  static vtkPolyLineZorvane* New();
  vtkTypeMacro(vtkPolyLineZorvane, vtkPolyData);

  // Replaces the content by one poly line through count points, point i at
  // xyz[3i], xyz[3i + 1], xyz[3i + 2]. A negative count, or a null xyz with
  // points, builds nothing.
  void create(int count, const double* xyz);

 protected:
  vtkPolyLineZorvane() = default;
  ~vtkPolyLineZorvane() override = default;

 private:
  vtkPolyLineZorvane(const vtkPolyLineZorvane&) = delete;
  void operator=(const vtkPolyLineZorvane&) = delete;
};

extern "C" VTKZORVANE_EXPORT void* vtkPolyLineZorvane_Typecast(void* object, const char* name);
