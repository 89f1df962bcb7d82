#include "core/color_preprocess.h"

namespace zv::multires {

void colorPreprocess(BytePicture& table) {
    table.resizePicture(1, 256);
    for (int i = 0; i < 256; ++i) table.rowZero(i) = static_cast<uint8_t>(i);
}

}  // namespace zv::multires
