// The body of performRegistration, writing its steps to a given stream.
#pragma once

#include <ostream>

class vtkImageData;

namespace zv::qrn {

int runRegistration(vtkImageData* reference, const float* referenceBox, int referenceFactor, vtkImageData* model,
                    const float* modelBox, int modelFactor, const float* initialMatrix, float*** result,
                    const float* optimizerStep, const int* coarsestResampling, std::ostream& log);

}  // namespace zv::qrn
