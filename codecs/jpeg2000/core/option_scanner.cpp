#include "core/option_scanner.h"

#include <cstring>

namespace zv::j2k {

int OptionScanner::next(const char* letters, const LongOption* table, int entries) {
  argument_.clear();
  if (!startsWithDash(index_)) return kEnd;

  const char* s = argv_[index_] + 1;
  if (*s == '\0') {
    // A lone "-": the next element is the option, unless it is missing or
    // is itself an option.
    if (!exists(index_ + 1) || startsWithDash(index_ + 1)) {
      ++index_;
      return kError;
    }
    s = argv_[++index_];
  }

  if (std::strlen(s) >= 2) {
    const LongOption* found = nullptr;
    for (int k = 0; k < entries && !found; ++k) {
      if (std::strcmp(table[k].name, s) == 0) found = &table[k];
    }
    if (!found) {
      report_.printErr("Invalid option %s\n", s);
      ++index_;
      return kError;
    }
    const int following = index_ + 1;
    switch (found->argument) {
      case LongOption::kNone:
        if (exists(following) && !startsWithDash(following)) {
          report_.printErr("%s: option does not require an argument. Ignoring %s\n", s, argv_[following]);
          index_ += 2;
        } else {
          index_ += 1;
        }
        return found->value;
      case LongOption::kRequired:
        if (!exists(following)) {
          report_.printErr("%s: option requires an argument \n", s);
          ++index_;
          return kError;
        }
        if (startsWithDash(following)) {
          report_.printErr("%s: option requires an argument\n", s);
          ++index_;
          return kError;
        }
        argument_ = argv_[following];
        index_ += 2;
        return found->value;
      case LongOption::kOptional:
        if (exists(following) && !startsWithDash(following)) {
          argument_ = argv_[following];
          index_ += 2;
        } else {
          index_ += 1;
        }
        return found->value;
    }
  }

  // One letter.
  const char letter = s[0];
  const char* inLetters = letter == ':' || letter == '\0' ? nullptr : std::strchr(letters, letter);
  if (!inLetters) {
    report_.printErr("Invalid option %s\n", s);
    ++index_;
    return kError;
  }
  if (inLetters[1] == ':') {
    if (!exists(index_ + 1) || startsWithDash(index_ + 1)) {
      report_.printErr("%s: option requires an argument\n", s);
      ++index_;
      return kError;
    }
    argument_ = argv_[index_ + 1];
    index_ += 2;
    return letter;
  }
  ++index_;
  return letter;
}

}  // namespace zv::j2k
