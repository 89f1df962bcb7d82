// Checks of the transforms performRegistration hands to the engine and gets
// back from it. Plain computation.
#pragma once

#include <string>

#include "wblib/WbBox.h"
#include "wblib/WbMat4.h"

namespace zv::qrn {

// Why a registration cannot start from the model transform m, or empty: an
// element that is not a finite number, or a linear part that collapses the
// model. The engine decides (volmerge::transformProblem); this gives the text.
std::string startingTransformProblem(const WbMat4<float>& m);

// Whether every element of m is a finite number, by the engine's rule.
bool isFinite(const WbMat4<float>& m);

// Whether the model box, placed by m (a corner p lands at p x m), meets the
// reference box. Decided on the placed box's axis-aligned bounds: false only
// when the two volumes share no point.
bool boxesMeet(const WbBox3f& reference, const WbBox3f& model, const WbMat4<float>& m);

}  // namespace zv::qrn
