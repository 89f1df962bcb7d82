#include "core/lossy_common.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace zv::multires {

void fatalError(const char* text) {
    std::printf("ERROR : %s\n", text);
    std::fflush(stdout);
    throw std::runtime_error(text);
}

Picture<float> cropToLevelMultiple(const Picture<float>& picture, int levels) {
    if (levels < 0 || levels > 30) throw std::logic_error("cropToLevelMultiple(): level count out of range");
    const int unit = 1 << levels;
    const int rows = picture.height() / unit * unit;
    const int columns = picture.width() / unit * unit;
    const int top = (picture.height() - rows) / 2;
    const int left = (picture.width() - columns) / 2;
    Picture<float> centre(rows, columns);
    for (int r = 0; r < rows; ++r) std::copy_n(picture.row(top + r) + left, columns, centre.row(r));
    return centre;
}

}  // namespace zv::multires
