// Text on its way into a Java string. The JVM takes modified UTF-8 and
// checks it, so arbitrary bytes (a message quoting a file name, a library
// text in another encoding) must be made safe first. Plain computation, no JNI.
#pragma once

#include <cstddef>
#include <string>

namespace zv::jni {

// The text with every byte that does not start a well-formed one-, two- or
// three-byte UTF-8 sequence replaced by '?' (0xC0 0x80, the JVM's own form
// of a 0 character, is kept). Four-byte sequences (which
// modified UTF-8 writes differently) become one '?' each, and so does every
// byte of an ill-formed sequence. The result is valid modified UTF-8.
[[nodiscard]] inline std::string toModifiedUtf8(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  auto continuation = [](unsigned char c) { return (c & 0xC0u) == 0x80u; };
  while (*s != 0) {
    const unsigned char c = *s;
    if (c < 0x80u) {
      out.push_back(static_cast<char>(c));
      s += 1;
    } else if ((c >= 0xC2u && c <= 0xDFu && continuation(s[1])) || (c == 0xC0u && s[1] == 0x80u)) {
      out.append(reinterpret_cast<const char*>(s), 2);
      s += 2;
    } else if (c >= 0xE0u && c <= 0xEFu && continuation(s[1]) && continuation(s[2]) &&
               !(c == 0xE0u && s[1] < 0xA0u)) {  // no overlong forms
      out.append(reinterpret_cast<const char*>(s), 3);
      s += 3;
    } else if (c >= 0xF0u && c <= 0xF4u && continuation(s[1]) && continuation(s[2]) && continuation(s[3])) {
      out.push_back('?');
      s += 4;
    } else {
      out.push_back('?');
      s += 1;
    }
  }
  return out;
}

}  // namespace zv::jni
