// How log entries look in the file: a local time stamp, the message, CR LF.
#pragma once

#include <string>

namespace launcher {

struct LocalTime {
    int year, month, day, hour, minute, second, milliseconds;
};

// "2024-03-05 14:07:09:0042  ": milliseconds in four digits, two spaces after.
std::string FormatTimeStamp(const LocalTime& t);

// The message as it follows the time stamp: the text and CR LF. A message that
// ends in its own line feed ends in LF CR LF.
std::string FormatLogLine(const std::string& message);

// The name the previous log is kept under.
std::string BackupLogName(const std::string& logPath);

}  // namespace launcher
