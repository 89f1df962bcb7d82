// Symbols of the vtkZorvane library that callers link against: the VTK
// classes and their cast functions. Everything else stays hidden.
#pragma once

#define VTKZORVANE_EXPORT __attribute__((visibility("default")))
