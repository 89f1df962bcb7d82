#include "log_format.h"

#include "text_format.h"

namespace launcher {

std::string FormatTimeStamp(const LocalTime& t) {
    return Format("%04i-%02i-%02i %02i:%02i:%02i:%04i  ", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.milliseconds);
}

std::string FormatLogLine(const std::string& message) { return message + "\r\n"; }

std::string BackupLogName(const std::string& logPath) { return logPath + ".bak"; }

}  // namespace launcher
