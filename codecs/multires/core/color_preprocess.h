// The colour table: a byte per grey level. Kept for compatibility; no caller
// in this library.
#pragma once

#include "core/picture.h"

namespace zv::multires {

// Sizes an empty table to one row of 256 entries and sets entry i to i.
// A table that already holds elements keeps its size; one with fewer than
// 256 columns fails with the table's out-of-range message.
void colorPreprocess(BytePicture& table);

}  // namespace zv::multires
