// Reading numbers out of option texts the way the option grammar describes
// them ("%d", "%f", "%4s" and literal characters), but independent of the
// process locale and never past the end of the text. Each reader advances the
// cursor only when it succeeds.
#pragma once

#include <string>

namespace zv::j2k {

class TextCursor {
 public:
  explicit TextCursor(const char* text) : p_(text ? text : "") {}

  // An optionally signed decimal integer after white space; fails on no
  // digits or a value outside int.
  bool readInt(int& value);
  // A decimal or exponent float after white space (also "inf" and "nan").
  bool readFloat(float& value);
  // Exactly the character c.
  bool readChar(char c);
  // Any one character (the text's end is not a character).
  bool readAnyChar(char& c);
  // Up to max characters that are not white space, after white space; fails
  // when there is none.
  bool readWord(std::string& word, int max);

  // Moves on n characters, stopping at the end; false when it stopped early.
  bool skip(long n);
  // Moves to just after the next c; false (cursor at the end) when there is none.
  bool skipPast(char c);

  bool atEnd() const { return *p_ == '\0'; }
  const char* rest() const { return p_; }

 private:
  const char* p_;
};

}  // namespace zv::j2k
