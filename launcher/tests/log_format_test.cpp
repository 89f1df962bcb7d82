/*
 * Checks log text byte for byte, without writing a file: the padded time stamp, the line ending
 * added to a message and the name of the backup.
 */
#include <gtest/gtest.h>

#include "core/log_format.h"
#include "core/text_format.h"

using namespace launcher;

TEST(LogFormat, EntryBytes) {
    EXPECT_EQ("2024-03-05 14:07:09:0042  ", FormatTimeStamp({2024, 3, 5, 14, 7, 9, 42}));
    EXPECT_EQ("0999-12-31 23:59:59:0999  ", FormatTimeStamp({999, 12, 31, 23, 59, 59, 999}));
    EXPECT_EQ("Exit code = 0\r\n", FormatLogLine(Format("Exit code = %d", 0)));
    EXPECT_EQ("Bootwright started\n\r\n", FormatLogLine("Bootwright started\n"));
    EXPECT_EQ("launcher.log.bak", BackupLogName("launcher.log"));
}

TEST(LogFormat, LongMessagesAndPercentSignsAreWrittenWhole) {
    // The "%d" at the end would be altered if the finished message were used as a format again.
    const std::string commandLine = "\"java.exe\" -cp " + std::string(9000, 'x') + " 100%d";
    std::string line = FormatLogLine(Format("%s", commandLine.c_str()));
    EXPECT_EQ(commandLine + "\r\n", line);
}
