// The ".lac" property file: "key=value" lines, '#' comments, keys compared
// without regard to case. The caller reads the file's bytes; this part turns
// them into the configuration record and the message boxes to show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher_records.h"
#include "notice.h"

namespace launcher {

// Results of reading the property file.
enum ConfigResult : int {
    kConfigOk = 0,
    kConfigNotFound = 1,
    kConfigInvalidLine = 5,
    kConfigMissingProperty = 6,
};

bool IsBlank(char c);  // space, tab, line feed
void Trim(std::string& text);

// The file's bytes as a text-mode read sees them: CR LF becomes LF, and a
// Ctrl-Z ends the text.
std::string TextModeView(const std::string& bytes);

// The next line from pos that is neither empty nor a comment, trimmed; false
// at the end of the text. Lines are read whole, whatever their length; what
// follows a NUL byte on a line is ignored.
bool ReadConfigLine(const std::string& text, size_t& pos, std::string& line);

// Splits "key=value" at the first '='; both parts trimmed. False without '='.
bool SplitProperty(const std::string& line, std::string& key, std::string& value);

struct ConfigOutcome {
    int result = kConfigOk;
    std::vector<Notice> notices;  // in the order they are to be shown
};

// Fills config from the file's bytes and validates it.
ConfigOutcome ParseConfig(const std::string& lacPath, const std::string& bytes, LauncherConfig& config);

// The box shown when the file cannot be opened (result kConfigNotFound).
Notice ConfigFileMissingNotice(const std::string& lacPath);

}  // namespace launcher
