#ifndef VOLMERGE_TRANSFORMRULE_H
#define VOLMERGE_TRANSFORMRULE_H

#include "volmerge/VolmergeExport.h"
#include "wblib/WbMat4.h"

namespace volmerge {

enum class TransformProblem { None, NotFinite, Singular };

// What keeps the engine from working from the model transform m (row-vector
// convention, as KpVolmerge::setTransform takes it):
// - NotFinite: an element is not a finite number; setTransform refuses it.
// - Singular: the engine takes a placement apart into translation, angles,
//   one scale per row of the linear part and shears (row x loses its
//   projection on y, y on z, then z on the new x; what is left of a row is
//   its scale), and a scale below 0.001 leaves it without parameters. A
//   registration from such a transform runs to a broken matrix.
// A caller that checks a transform before handing it over asks here, so the
// rule is the engine's own.
VOLMERGE_EXPORT TransformProblem transformProblem(const WbMat4<float>& m);

}  // namespace volmerge

#endif
