#ifndef WBALIGNKIT_WBREGTYPES_H
#define WBALIGNKIT_WBREGTYPES_H

// The kind of data a volume holds, as a registration's pyramid code sees it.
enum WbRegDataClass { WbRegGreyData = 0, WbRegBinaryData = 1, WbRegLabelData = 2 };

// The interpolation a registration asks for.
class WbRegInterpolator {
 public:
  enum Type { Linear = 0, NearestNeighbour = 1 };

  constexpr WbRegInterpolator(Type type = Linear) : type_(type) {}
  constexpr Type type() const { return type_; }
  constexpr bool operator==(const WbRegInterpolator& o) const { return type_ == o.type_; }

 private:
  Type type_;
};

#endif
