#include "run_messages.h"

#include "run_rules.h"
#include "text_format.h"

namespace launcher {

const char kExecutingMainProgram[] = "******** Executing Main Program **********\n";
const char k64BitFallback[] = "64 bits version could not be started, try the 32 bits version\n";
const char kStartedEntry[] = "Bootwright started\n";
const char kExitedNormallyEntry[] = "Bootwright exited normally.\n";

namespace {
const char kCouldNotStart[] = "Could not start the application";
// How much of a refused command line is logged.
constexpr size_t kLoggedLinePrefix = 300;
}

std::string StartFailureText(const std::string& program, const std::string& systemText) {
    std::string text = "Failed to start the application \n" + program;
    if (!systemText.empty()) text += "\n" + systemText;
    return text;
}

Notice StartFailureNotice(const std::string& text) { return {text, kCouldNotStart, NoticeIcon::None}; }

std::string CommandLineTooLongText(uint64_t length, size_t limit, const std::string& line) {
    return Format(
        "RunApplication(): the command line holds %llu characters; Windows accepts at most %lu. "
        "It begins: %s",
        static_cast<unsigned long long>(length), static_cast<unsigned long>(limit),
        line.substr(0, kLoggedLinePrefix).c_str());
}

std::string ProgramPathTooLongText(size_t length, size_t limit) {
    return Format("RunApplication(): the program path holds %lu characters; Windows accepts at most %lu.",
                  static_cast<unsigned long>(length), static_cast<unsigned long>(limit));
}

std::string BootFailureText() {
    return Format("Application failed to boot correctly within %d seconds.", kBootSeconds);
}

Notice BootFailureNotice() { return {BootFailureText(), kCouldNotStart, NoticeIcon::None}; }

Notice DebugCommandNotice(const std::string& commandLine, const std::string& program, const std::string& processdir) {
    return {Format("Cmdline: %s\nconfig.program: %s\nconfig.processdir: %s", commandLine.c_str(), program.c_str(),
                   processdir.c_str()),
            "", NoticeIcon::None};
}

Notice DebugStoppedNotice(long exitCode) {
    return {Format("Application stopped with return code %ld.", exitCode), "Application stopped", NoticeIcon::None};
}

}  // namespace launcher
