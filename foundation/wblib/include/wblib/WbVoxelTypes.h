#ifndef WBLIB_WBVOXELTYPES_H
#define WBLIB_WBVOXELTYPES_H

// The voxel types: each WbPrimType code with its C++ element type, listed
// once. Code that works on voxels of any type visits the type of a code (or
// of a pair of codes) and is instantiated for each listed type:
//
//   WbString error;
//   const bool known = wbVisitVoxelType(data.type(), [&](auto voxel) {
//     using T = typename decltype(voxel)::type;
//     work(static_cast<const T*>(data.pointer()));
//   }, &error);
//
// A code outside the list visits nothing: the visit returns false and says
// "unsupported voxel type <code>".

#include <cstdint>
#include <type_traits>

#include "wblib/WbPrimType.h"
#include "wblib/WbString.h"

// One voxel type: its code and its element type. The visits hand a value of
// this type to the visitor.
template <WbPrimType::Type Code, class T>
struct WbVoxelType {
  static constexpr WbPrimType::Type code = Code;
  using type = T;
};

// A list of voxel types, in visiting order.
template <class... Entries>
struct WbVoxelTypeList {
  static constexpr int size = static_cast<int>(sizeof...(Entries));
};

// Every voxel type wblib knows. The first six, in this order, are the types
// the registration accepts.
using WbAllVoxelTypes =
    WbVoxelTypeList<WbVoxelType<WbPrimType::Uint8, std::uint8_t>, WbVoxelType<WbPrimType::Int16, std::int16_t>,
                    WbVoxelType<WbPrimType::Uint16, std::uint16_t>, WbVoxelType<WbPrimType::Int32, std::int32_t>,
                    WbVoxelType<WbPrimType::Float, float>, WbVoxelType<WbPrimType::Double, double>,
                    WbVoxelType<WbPrimType::Uint32, std::uint32_t>, WbVoxelType<WbPrimType::Int8, std::int8_t>>;

namespace wbvoxel_detail {

// Find<Code, List>::entry and FindType<T, List>::entry: the entry of a code
// or an element type. An unlisted one has no `entry` and does not compile.
template <WbPrimType::Type Code, class List>
struct Find {};
template <WbPrimType::Type Code, class First, class... Rest>
struct Find<Code, WbVoxelTypeList<First, Rest...>>
    : std::conditional_t<First::code == Code, Find<Code, WbVoxelTypeList<First>>,
                         Find<Code, WbVoxelTypeList<Rest...>>> {};
template <WbPrimType::Type Code, class Only>
struct Find<Code, WbVoxelTypeList<Only>> {
  static_assert(Only::code == Code, "voxel type code not listed");
  using entry = Only;
};

template <class T, class List>
struct FindType {};
template <class T, class First, class... Rest>
struct FindType<T, WbVoxelTypeList<First, Rest...>>
    : std::conditional_t<std::is_same_v<typename First::type, T>, FindType<T, WbVoxelTypeList<First>>,
                         FindType<T, WbVoxelTypeList<Rest...>>> {};
template <class T, class Only>
struct FindType<T, WbVoxelTypeList<Only>> {
  static_assert(std::is_same_v<typename Only::type, T>, "voxel element type not listed");
  using entry = Only;
};

template <class... Entries, class F>
bool visit(WbVoxelTypeList<Entries...>, int code, F& f) {
  return ((code == Entries::code ? (f(Entries{}), true) : false) || ...);
}

template <class... Entries>
int indexOf(WbVoxelTypeList<Entries...>, int code) {
  int index = 0;
  const bool found = ((code == Entries::code ? true : (++index, false)) || ...);
  return found ? index : -1;
}

}  // namespace wbvoxel_detail

// The entry of a code, and of an element type, at compile time (a type that
// is not listed does not compile).
template <WbPrimType::Type Code>
using WbVoxelTypeOf = typename wbvoxel_detail::Find<Code, WbAllVoxelTypes>::entry;
template <class T>
constexpr WbPrimType::Type wbPrimTypeOf() {
  return wbvoxel_detail::FindType<T, WbAllVoxelTypes>::entry::code;
}

// A sub-list named by codes; the element types come from WbAllVoxelTypes.
template <WbPrimType::Type... Codes>
using WbVoxelTypesOf = WbVoxelTypeList<WbVoxelTypeOf<Codes>...>;

// The six types the registration accepts, in its dispatch order.
using WbRegistrationVoxelTypes = WbVoxelTypesOf<WbPrimType::Uint8, WbPrimType::Int16, WbPrimType::Uint16,
                                                WbPrimType::Int32, WbPrimType::Float, WbPrimType::Double>;

// "unsupported voxel type <code>".
inline WbString wbUnsupportedVoxelType(WbPrimType type) {
  return QStringLiteral("unsupported voxel type %1").arg(type.code());
}

// The position of `type` in `List` (0 for its first entry), -1 when not listed.
template <class List = WbAllVoxelTypes>
int wbVoxelTypeIndex(WbPrimType type) {
  return wbvoxel_detail::indexOf(List{}, type.code());
}

// Calls f(WbVoxelType<code, T>{}) for the entry of `type` in `List` and
// returns true. A type that `List` does not hold calls nothing, returns
// false and, when `error` is given, writes "unsupported voxel type <code>"
// into it.
template <class List = WbAllVoxelTypes, class F>
bool wbVisitVoxelType(WbPrimType type, F&& f, WbString* error = nullptr) {
  if (wbvoxel_detail::visit(List{}, type.code(), f)) return true;
  if (error) *error = wbUnsupportedVoxelType(type);
  return false;
}

// Calls f(first entry, second entry) for the pair of types, each looked up
// in `List`: List::size squared instances. When either type is not listed,
// calls nothing, returns false and names the first unlisted one in `error`.
template <class List = WbAllVoxelTypes, class F>
bool wbVisitVoxelTypePair(WbPrimType first, WbPrimType second, F&& f, WbString* error = nullptr) {
  for (WbPrimType t : {first, second})
    if (wbVoxelTypeIndex<List>(t) < 0) {
      if (error) *error = wbUnsupportedVoxelType(t);
      return false;
    }
  return wbVisitVoxelType<List>(first, [&](auto a) { wbVisitVoxelType<List>(second, [&](auto b) { f(a, b); }); });
}

#endif
