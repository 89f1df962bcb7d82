#include "command_line.h"

namespace launcher {

namespace {

bool IsQuoteOrSpace(char c) { return c == '"' || c == ' '; }

bool IsOptionMark(char c) { return c == '/' || c == '-'; }

// The text of one "-L" path starting at pos; pos moves past the character that
// ended it (the closing quote or the space), or stays at the end of the tail.
std::string TakeLacPath(const std::string& tail, size_t& pos) {
    const size_t n = tail.size();
    if (pos < n && tail[pos] == '"') {
        size_t close = tail.find('"', pos + 1);
        size_t end = close == std::string::npos ? n : close;
        std::string path = tail.substr(pos + 1, end - pos - 1);
        pos = end < n ? end + 1 : n;
        return path;
    }
    size_t space = tail.find(' ', pos);
    size_t end = space == std::string::npos ? n : space;
    std::string path = tail.substr(pos, end - pos);
    pos = end < n ? end + 1 : n;
    return path;
}

}  // namespace

size_t SkipBlanks(const std::string& text, size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

std::string GetExePath(const std::string& fullCommandLine, const std::string& tail) {
    size_t end = fullCommandLine.size();
    if (tail.size() <= end && fullCommandLine.compare(end - tail.size(), tail.size(), tail) == 0) end -= tail.size();
    while (end > 0 && IsQuoteOrSpace(fullCommandLine[end - 1])) --end;
    size_t start = 0;
    while (start < end && IsQuoteOrSpace(fullCommandLine[start])) ++start;
    return fullCommandLine.substr(start, end - start);
}

std::string GetDirectory(const std::string& path) {
    size_t sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string MakeDefaultLacPath(const std::string& exePath) {
    size_t dot = exePath.rfind('.');
    return (dot == std::string::npos ? exePath : exePath.substr(0, dot)) + ".lac";
}

CommandLineOutcome ParseCommandLine(const std::string& fullCommandLine, const std::string& tail, LauncherPaths& paths) {
    CommandLineOutcome outcome;
    const size_t n = tail.size();
    paths.exePath = GetExePath(fullCommandLine, tail);
    paths.exeFolder = GetDirectory(paths.exePath);

    size_t pos = SkipBlanks(tail, 0);
    // Spaces are not skipped between options: a second "-L" follows after exactly one space.
    while (pos + 1 < n && IsOptionMark(tail[pos]) && tail[pos + 1] == 'L') {
        pos = SkipBlanks(tail, pos + 2);
        paths.lacPath = TakeLacPath(tail, pos);
    }
    if (pos + 1 < n && IsOptionMark(tail[pos]) && tail[pos + 1] == '?') {
        outcome.showUsage = true;
        return outcome;
    }
    outcome.lacOption = paths.lacPath;

    static const std::string kVmArgs = "-vmargs";
    while (pos < n) {
        size_t mark = tail.find(kVmArgs, pos);
        if (mark == std::string::npos) break;
        paths.javaArgs += tail.substr(pos, mark - pos);
        size_t start = mark + kVmArgs.size();
        size_t end = start;
        bool quoted = false;
        while (end < n && (quoted || tail[end] != ' ')) {
            if (tail[end] == '"') quoted = !quoted;
            ++end;
        }
        paths.jvmArgs += ' ';
        paths.jvmArgs += tail.substr(start, end - start);
        pos = end < n ? end + 1 : n;
    }
    if (pos < n) paths.javaArgs += tail.substr(pos);

    if (paths.lacPath.empty()) paths.lacPath = MakeDefaultLacPath(paths.exePath);
    return outcome;
}

Notice UsageNotice() {
    return {"Launcher.exe [-?] [-L <lac file>] [Java args] [-vmargs <JVM args>]", "Bootwright", NoticeIcon::None};
}

}  // namespace launcher
