#include "wblib/WbBox.h"

WbBoundingBox::WbBoundingBox() : numDims_(3) {
  for (int i = 0; i < MaxValues; i += 2) {
    values_[i] = 1.0f;
    values_[i + 1] = -1.0f;
  }
}

WbBoundingBox::WbBoundingBox(const WbBox3f& box) : WbBoundingBox() {
  for (int i = 0; i < 6; ++i) values_[i] = box[i];
}

WbBox3f WbBoundingBox::box3f() const {
  return WbBox3f(values_[0], values_[1], values_[2], values_[3], values_[4], values_[5]);
}

bool WbBoundingBox::operator==(const WbBoundingBox& o) const {
  if (numDims_ != o.numDims_) return false;
  for (int i = 0; i < MaxValues; ++i)
    if (!(values_[i] == o.values_[i])) return false;
  return true;
}
