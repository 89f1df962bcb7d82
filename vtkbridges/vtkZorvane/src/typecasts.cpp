// The cast functions of the library's classes, in the form of VTK's Java
// wrapping: the object itself for the class's own name, the base class's
// answer for any other. The bases' functions live in VTK's Java wrapper
// libraries.
#include <cstring>

#include "vtkDicomImageImportZorvane.h"
#include "vtkImageImportZorvane.h"
#include "vtkPolyLineZorvane.h"

extern "C" void* vtkImageImport_Typecast(void* object, char* name);
extern "C" void* vtkPolyData_Typecast(void* object, char* name);

namespace {

void* typecast(void* object, const char* name, const char* own, void* (*base)(void*, char*)) {
  if (name && std::strcmp(name, own) == 0) return object;
  return base(object, const_cast<char*>(name));
}

}  // namespace

void* vtkImageImportZorvane_Typecast(void* object, const char* name) {
  return typecast(object, name, "vtkImageImportZorvane", vtkImageImport_Typecast);
}

void* vtkDicomImageImportZorvane_Typecast(void* object, const char* name) {
  return typecast(object, name, "vtkDicomImageImportZorvane", vtkImageImport_Typecast);
}

void* vtkPolyLineZorvane_Typecast(void* object, const char* name) {
  return typecast(object, name, "vtkPolyLineZorvane", vtkPolyData_Typecast);
}
