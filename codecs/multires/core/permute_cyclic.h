// Cyclic shift of a line. Kept for compatibility; no caller in this library.
#pragma once

#include "core/picture.h"

namespace zv::multires {

// out(i) = x((i - shift) mod n), n the length of the one-row or one-column
// picture x; out holds at least n values. Any shift, negative included.
void permuteCyclic(const Picture<float>& x, int shift, Picture<float>& out);

}  // namespace zv::multires
