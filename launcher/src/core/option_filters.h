// Text filters applied to the class path and the JVM options.
#pragma once

#include <string>

#include "bounded_text.h"

namespace launcher {

// source with every occurrence of pattern replaced (case-sensitive, left to
// right, without overlap). An empty pattern replaces nothing.
std::string ReplaceAll(const std::string& pattern, const std::string& replacement, const std::string& source);
// The same, appended to out, which keeps only what fits.
void AppendReplaced(BoundedText& out, const std::string& pattern, const std::string& replacement,
                    const std::string& source);

// source without the options that pattern marks: from each occurrence of the
// pattern (also one inside a word) up to the next space, which stays.
// "-Xms64m -mx256m -Dx=1" without "-mx" is "-Xms64m  -Dx=1".
std::string RemoveOption(const std::string& pattern, const std::string& source);

}  // namespace launcher
