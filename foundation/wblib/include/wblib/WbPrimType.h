#ifndef WBLIB_WBPRIMTYPE_H
#define WBLIB_WBPRIMTYPE_H

#include <cstddef>

#include "wblib/WbExport.h"

// The voxel type of a volume, kept as its numeric code. A WbPrimType may
// hold a code outside the list (it comes from callers); such a type has
// size 0 and isValid() false, and every operation on voxels refuses it.
class WBLIB_EXPORT WbPrimType {
 public:
  enum Type : int { Uint8 = 0, Int16 = 1, Int32 = 2, Float = 3, Double = 4, Uint16 = 7, Uint32 = 8, Int8 = 9 };

  constexpr WbPrimType(Type type = Uint8) : code_(type) {}
  constexpr explicit WbPrimType(int code) : code_(code) {}

  constexpr int code() const { return code_; }
  // The code as the enumeration, for switch statements.
  constexpr Type type() const { return static_cast<Type>(code_); }

  bool isValid() const;
  // Bytes per voxel; 0 for an unknown code.
  std::size_t size() const;
  // True for the integer codes (both signednesses, every width).
  bool isInteger() const;

  friend constexpr bool operator==(WbPrimType a, WbPrimType b) { return a.code_ == b.code_; }
  friend constexpr bool operator!=(WbPrimType a, WbPrimType b) { return a.code_ != b.code_; }

 private:
  int code_;
};

#endif
