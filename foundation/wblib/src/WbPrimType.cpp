#include "wblib/WbPrimType.h"

bool WbPrimType::isValid() const {
  return size() != 0;
}

std::size_t WbPrimType::size() const {
  switch (code_) {
    case Uint8:
    case Int8:
      return 1;
    case Int16:
    case Uint16:
      return 2;
    case Int32:
    case Uint32:
    case Float:
      return 4;
    case Double:
      return 8;
    default:
      return 0;
  }
}

bool WbPrimType::isInteger() const {
  switch (code_) {
    case Uint8:
    case Int8:
    case Int16:
    case Uint16:
    case Int32:
    case Uint32:
      return true;
    default:
      return false;
  }
}
