// Helpers shared by the encoder and decoder drivers. Kept for compatibility;
// no caller in this library.
#pragma once

#include "core/picture.h"

namespace zv::multires {

// Prints "ERROR : <text>" on its own line to standard output and throws
// std::runtime_error(text). The process goes on: the JNI boundary turns the
// exception into a return code.
[[noreturn]] void fatalError(const char* text);

// The centre of picture, cut down to a multiple of 2^levels rows and columns
// by equal margins on both sides (an odd excess leaves the larger margin at
// the bottom and the right), as a new owning picture. levels: 0 to 30.
Picture<float> cropToLevelMultiple(const Picture<float>& picture, int levels);

}  // namespace zv::multires
