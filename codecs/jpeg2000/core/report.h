// Where the JPEG 2000 bridge's texts go during one call: the standard output
// and error streams, and the Java object's logMessage and logError methods.
// The core writes through this interface only, so tests see every text and
// the JNI layer decides how each channel is delivered.
#pragma once

#include <string>

#include "format_text.h"

namespace zv::j2k {

class Report {
 public:
  virtual ~Report() = default;
  virtual void out(const std::string& text) = 0;         // standard output
  virtual void err(const std::string& text) = 0;         // standard error
  virtual void logMessage(const std::string& text) = 0;  // library warnings and information
  virtual void logError(const std::string& text) = 0;    // library errors

  void printOut(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void printErr(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Collects every channel into its own string (tests, fuzzing).
class CollectingReport : public Report {
 public:
  std::string stdOut, stdErr, messages, errors;
  void out(const std::string& t) override { stdOut += t; }
  void err(const std::string& t) override { stdErr += t; }
  void logMessage(const std::string& t) override { messages += t; }
  void logError(const std::string& t) override { errors += t; }
};

}  // namespace zv::j2k
