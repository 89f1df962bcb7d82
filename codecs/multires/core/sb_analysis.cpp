/*
 * Splits a picture into four half-size bands, filtering rows first and then columns. The row pass
 * leaves its low and high halves in two temporary pictures, and the column pass filters each of
 * them twice into the entries of level. Results land through views, which write into the picture
 * they were taken from.
 */
#include "core/sb_analysis.h"

#include "core/decimator.h"

namespace zv::multires {

void sbAnalysis(const Picture<float>& image, const Picture<float>& L, const Picture<float>& H, int flag,
                SubbandLevel& level) {
    const int rows = image.height();
    // Odd sizes round up: 5 rows give 3.
    const int halfRows = (rows + 1) / 2;
    const int halfColumns = (image.width() + 1) / 2;

    // Rows: the low-pass half and the high-pass half side by side.
    Picture<float> low(rows, halfColumns), high(rows, halfColumns);
    for (int r = 0; r < rows; ++r) {
        const Picture<float> line = image.rowView(r, 0, -1);
        Picture<float> lowLine = low.rowView(r, 0, -1);
        Picture<float> highLine = high.rowView(r, 0, -1);
        decimate(L, line, flag, lowLine);
        decimate(H, line, flag, highLine);
    }

    // Sizes must be settled before the column views below are taken, since the output is written
    // through them.
    for (auto& entry : level)
        if (entry.height() != halfRows || entry.width() != halfColumns) entry.resizePicture(halfRows, halfColumns);
    // Columns: entry 0 low both ways, 1 high vertically, 2 high horizontally, 3 high both ways.
    const Picture<float>* halves[2] = {&low, &high};
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < halfColumns; ++c) {
            const Picture<float> column = halves[side]->columnView(c, 0, -1);
            Picture<float> lowOut = level[side ? 2 : 0].columnView(c, 0, -1);
            Picture<float> highOut = level[side ? 3 : 1].columnView(c, 0, -1);
            decimate(L, column, flag, lowOut);
            decimate(H, column, flag, highOut);
        }
    }
}

}  // namespace zv::multires
