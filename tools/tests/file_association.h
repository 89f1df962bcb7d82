// Test helpers for shellopen: a file type associated, in the prefix's
// registry, with argrecorder.exe, which records the arguments it was started
// with; and the command line that runs shellopen on a text.
#pragma once

#include <gtest/gtest.h>
#include <zvtest/wine.h>

#include <chrono>
#include <string>
#include <thread>

namespace zvtest_tools {

namespace fs = std::filesystem;

// One argument as the C run time will read it back: quoted, with quotes and
// the backslashes before them escaped.
inline std::string quoteArgument(const std::string& s) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : s) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            out.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        out += c;
    }
    out.append(backslashes, '\\');
    return out + "\"";
}

inline std::string shellopenCommand(const zvtest::Wine& wine, const std::string& text,
                                    const std::string& blanks = " ") {
    return "\"" + zvtest::winPath(wine.program("tools/shellopen.exe")) + "\"" + blanks + text;
}

// Associates files ending in the extension with argrecorder.exe, which writes
// the document it is handed to the record file; removed again at the end.
// The association goes to the machine's classes: Wine's merged class view does
// not take the user's.
class FileAssociation {
public:
    FileAssociation(const zvtest::Wine& wine, const std::string& extension, const fs::path& recordFile)
        : wine_(wine), extension_(extension), progId_("ZvTest" + extension) {
        const std::string command = "\"" + zvtest::winPath(wine.program("tools/argrecorder.exe")) + "\" \"" +
                                    zvtest::winPath(recordFile) + "\" \"%1\"";
        reg("add " + quoteArgument(kClasses + extension_) + " /ve /d " + quoteArgument(progId_) + " /f");
        reg("add " + quoteArgument(kClasses + progId_ + "\\shell\\open\\command") + " /ve /d " +
            quoteArgument(command) + " /f");
    }
    ~FileAssociation() {
        wine_.run("reg delete " + quoteArgument(kClasses + extension_) + " /f");
        wine_.run("reg delete " + quoteArgument(kClasses + progId_) + " /f");
    }
    FileAssociation(const FileAssociation&) = delete;
    FileAssociation& operator=(const FileAssociation&) = delete;

private:
    static constexpr const char* kClasses = "HKLM\\Software\\Classes\\";

    void reg(const std::string& arguments) const {
        zvtest::Wine::Result r = wine_.run("reg " + arguments);
        ASSERT_TRUE(r.started && r.exitCode == 0) << "reg " << arguments << "\n" << r.output;
    }

    const zvtest::Wine& wine_;
    std::string extension_, progId_;
};

// The record argrecorder wrote (it moves it into place whole), or "" when none
// came within the timeout: the shell starts the associated program on its own.
inline std::string waitForRecord(const fs::path& recordFile,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(recordFile)) return zvtest::readFile(recordFile);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

}  // namespace zvtest_tools
