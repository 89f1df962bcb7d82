// The command-line style option scanner of the JPEG 2000 bridge: single
// letters ("-o file") and whole-word long options ("-cinema2K 24"). Each
// parse owns its scanner, so parses never share state.
#pragma once

#include <string>

#include "core/report.h"

namespace zv::j2k {

struct LongOption {
  enum Kind { kNone = 0, kRequired = 1, kOptional = 2 };
  const char* name;
  Kind argument;
  int value;  // returned for this option
};

class OptionScanner {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kError = '?';

  OptionScanner(int argc, const char* const* argv, Report& report) : argc_(argc), argv_(argv), report_(report) {}

  // The next option's letter or long option value, kError after printing
  // what was wrong, kEnd at the end of the options. An error always moves
  // past the offending option.
  int next(const char* letters, const LongOption* table, int entries);

  // The argument of the option just returned ("" when it has none).
  const std::string& argument() const { return argument_; }
  // Index of the next element to scan.
  int index() const { return index_; }

 private:
  bool startsWithDash(int i) const { return i < argc_ && argv_[i] && argv_[i][0] == '-'; }
  bool exists(int i) const { return i < argc_ && argv_[i]; }

  int argc_;
  const char* const* argv_;
  Report& report_;
  int index_ = 1;
  std::string argument_;
};

}  // namespace zv::j2k
