// Native helpers for GoogleTest drivers that run the x86_64 Windows build under Wine.
//
// The CTest helper zv_add_wine_gtest (cmake/WineHarness.cmake) compiles every
// driver's settings in as ZV_DEFAULT_<name>; an environment variable of the
// same name without DEFAULT_ overrides one:
//   ZV_WINE, ZV_WINESERVER  the wine and wineserver commands
//   ZV_WINEPREFIX           the build tree's private prefix (created once by a fixture)
//   ZV_WIN64_DIR            the x86_64 Windows build tree
//   ZV_XVFB                 the Xvfb server, for drivers that need a display
//
// Programs are started through zvspawn.exe, which passes a command line to
// CreateProcess byte for byte and records the full 32-bit exit code (Wine
// itself hands Linux only the low 8 bits).
//
// On a busy machine Wine now and then loses a process while it is still
// starting, before any of its code has run: zvspawn itself (wine ends with
// nothing written, and zvspawn never made its exit code file) or the program
// zvspawn starts (CreateProcess fails with ERROR_INTERNAL_ERROR). Both are
// started again, up to five times each; RunResult::lostStarts counts them and
// each is reported on standard error. A program that did run is never started
// twice.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zvtest {

namespace fs = std::filesystem;

#ifndef ZV_DEFAULT_WINE
#define ZV_DEFAULT_WINE ""
#endif
#ifndef ZV_DEFAULT_WINESERVER
#define ZV_DEFAULT_WINESERVER ""
#endif
#ifndef ZV_DEFAULT_WINEPREFIX
#define ZV_DEFAULT_WINEPREFIX ""
#endif
#ifndef ZV_DEFAULT_WIN64_DIR
#define ZV_DEFAULT_WIN64_DIR ""
#endif
#ifndef ZV_DEFAULT_WIN32_DIR
#define ZV_DEFAULT_WIN32_DIR ""
#endif
#ifndef ZV_DEFAULT_XVFB
#define ZV_DEFAULT_XVFB ""
#endif

// A harness setting: the environment variable when set, else the compiled-in value.
inline std::string setting(const char* name) {
    static const std::map<std::string, std::string> defaults = {
        {"ZV_WINE", ZV_DEFAULT_WINE},
        {"ZV_WINESERVER", ZV_DEFAULT_WINESERVER},
        {"ZV_WINEPREFIX", ZV_DEFAULT_WINEPREFIX},
        {"ZV_WIN64_DIR", ZV_DEFAULT_WIN64_DIR},
        {"ZV_WIN32_DIR", ZV_DEFAULT_WIN32_DIR},
        {"ZV_XVFB", ZV_DEFAULT_XVFB},
    };
    const char* v = std::getenv(name);
    if (v && *v) return v;
    auto it = defaults.find(name);
    if (it == defaults.end() || it->second.empty())
        throw std::runtime_error(std::string("harness setting ") + name + " is not set (build with zv_add_wine_gtest)");
    return it->second;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The Windows name of a Linux path, through Wine's Z: drive (Z: is "/").
inline std::string winPath(const fs::path& p) {
    std::string s = fs::absolute(p).lexically_normal().string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return "Z:" + s;
}

// A scratch folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zvtest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A Linux child process started with posix_spawn.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const fs::path& outputFile) {
        std::vector<std::string> envText;
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            auto eq = kv.find('=');
            if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v.empty() && k == "DISPLAY")
                merged.erase(k);
            else
                merged[k] = v;
        }
        for (const auto& [k, v] : merged) envText.push_back(k + "=" + v);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        if (!outputFile.empty()) {
            posix_spawn_file_actions_addopen(&fa, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&fa, 1, 2);
        }
        int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    Child& operator=(Child&& o) noexcept {
        std::swap(pid_, o.pid_);
        return *this;
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits up to the timeout; returns the wait status, or -1 after killing it on a timeout.
    int wait(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (pid_ > 0) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// An Xvfb server on a free display, for tests that read or answer windows.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> argv = {setting("ZV_XVFB"), "-displayfd", std::to_string(fds[1]),
                                         "-screen",          "0",          "1024x768x24",
                                         "-nolisten",        "tcp"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb reported no display");
        display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// What one message box showed, as recorded by uidriver.exe.
struct SeenBox {
    std::string caption, text, buttons;
    bool icon = false;
    std::string statics;    // "<id>:<text>" of the other static controls, '|'-separated
    std::string rect;       // window left, top, right, bottom, then screen width and height
    std::string progress;   // "<low>..<high>:<positions seen>", for a dialog with a progress bar
    long firstReadMs = -1;  // with progress: local time of the first position read, ms since midnight
};

inline std::string unescapeRecord(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

inline std::vector<SeenBox> readBoxes(const fs::path& recordFile) {
    std::vector<SeenBox> boxes;
    std::istringstream in(readFile(recordFile));
    std::string line;
    SeenBox cur;
    while (std::getline(in, line)) {
        if (line == "--") {
            boxes.push_back(cur);
            cur = SeenBox{};
        } else if (line.rfind("caption=", 0) == 0) {
            cur.caption = unescapeRecord(line.substr(8));
        } else if (line.rfind("text=", 0) == 0) {
            cur.text = unescapeRecord(line.substr(5));
        } else if (line.rfind("icon=", 0) == 0) {
            cur.icon = line.substr(5) == "1";
        } else if (line.rfind("buttons=", 0) == 0) {
            cur.buttons = unescapeRecord(line.substr(8));
        } else if (line.rfind("statics=", 0) == 0) {
            cur.statics = unescapeRecord(line.substr(8));
        } else if (line.rfind("rect=", 0) == 0) {
            cur.rect = line.substr(5);
        } else if (line.rfind("progress=", 0) == 0) {
            cur.progress = line.substr(9);
        } else if (line.rfind("first_read=", 0) == 0) {
            cur.firstReadMs = std::stol(line.substr(11));
        }
    }
    return boxes;
}

// The outcome of one Windows program run.
struct RunResult {
    bool started = false;   // zvspawn created the process
    bool timedOut = false;  // killed after the timeout
    int32_t exitCode = 0;   // the program's full exit code
    std::string output;     // what Wine, zvspawn and the program wrote to stdout and stderr
    int lostStarts = 0;     // starts of zvspawn or the program that Wine lost before they ran
};

struct RunOptions {
    fs::path workingDir;                     // empty: the test's own folder
    std::string applicationName;             // CreateProcess's first argument, a Windows path
    std::map<std::string, std::string> env;  // added to the environment
    std::chrono::milliseconds timeout{60000};
};

// Runs Windows programs of the x86_64 build in the build tree's Wine prefix.
class Wine {
public:
    using Result = RunResult;
    using Options = RunOptions;

    class Pending {
    public:
        Pending(std::vector<std::string> argv, std::map<std::string, std::string> env, fs::path scratch)
            : argv_(std::move(argv)), env_(std::move(env)), scratch_(std::move(scratch)) {
            child_ = Child(argv_, env_, outFile());
        }
        fs::path codeFile() const { return scratch_ / "exitcode"; }
        fs::path outFile() const { return scratch_ / "output"; }
        std::vector<std::string> argv_;
        std::map<std::string, std::string> env_;
        fs::path scratch_;
        Child child_;
    };

    Wine()
        : wine_(setting("ZV_WINE")),
          wineserver_(setting("ZV_WINESERVER")),
          prefix_(setting("ZV_WINEPREFIX")),
          win64Dir_(setting("ZV_WIN64_DIR")) {}

    // A program of the x86_64 Windows build, by its path in the build tree ("launcher/launch.exe").
    fs::path program(const std::string& relative) const { return win64Dir_ / relative; }
    const fs::path& prefix() const { return prefix_; }
    // Where a Wine drive letter points (prefix/dosdevices/x:); makes the link.
    void mapDrive(char letter, const fs::path& target) const {
        fs::path link = prefix_ / "dosdevices" / (std::string(1, static_cast<char>(std::tolower(letter))) + ":");
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(fs::absolute(target), link);
    }
    void unmapDrive(char letter) const {
        std::error_code ec;
        fs::remove(prefix_ / "dosdevices" / (std::string(1, static_cast<char>(std::tolower(letter))) + ":"), ec);
    }
    // Windows programs started from now on show their windows on this display ("" for none).
    void setDisplay(std::string display) { display_ = std::move(display); }

    // Starts a Windows command line exactly as written; finish() waits for it.
    Pending start(const std::string& commandLine, const Options& opt = Options()) const {
        fs::path scratch =
            fs::temp_directory_path() / ("zvwine-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(scratch);
        writeFile(scratch / "cmdline", commandLine);
        std::vector<std::string> argv = {wine_, program("cmake/harness/zvspawn.exe").string(),
                                         winPath(scratch / "cmdline"), winPath(scratch / "exitcode")};
        if (!opt.workingDir.empty() || !opt.applicationName.empty())
            argv.push_back(opt.workingDir.empty() ? std::string() : winPath(opt.workingDir));
        if (!opt.applicationName.empty()) argv.push_back(opt.applicationName);
        return Pending(std::move(argv), environment(opt.env), scratch);
    }

    Result finish(Pending& p, std::chrono::milliseconds timeout) const {
        Result r;
        int status = p.child_.wait(timeout);
        // zvspawn makes its exit code file first thing: a wine that failed
        // without it never ran zvspawn, so nothing of the test has run yet.
        while (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && !fs::exists(p.codeFile()) &&
               r.lostStarts + 1 < kStarts) {
            ++r.lostStarts;
            const std::string said = readFile(p.outFile());
            std::fprintf(stderr, "zvtest: Wine lost the start of zvspawn (wine ended with %s%s%s); starting it again\n",
                         describe(status).c_str(), said.empty() ? "" : ", saying: ", said.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * r.lostStarts));
            p.child_ = Child(p.argv_, p.env_, p.outFile());
            status = p.child_.wait(timeout);
        }
        r.timedOut = status == -1;
        if (r.timedOut) killAll();
        r.output = readFile(p.outFile());
        std::istringstream record(readFile(p.codeFile()));
        std::string code, lost;
        std::getline(record, code);
        std::getline(record, lost);
        r.started = !r.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !code.empty();
        if (r.started) r.exitCode = static_cast<int32_t>(std::stol(code));
        if (lost.rfind("lost=", 0) == 0) {
            const int programLost = std::stoi(lost.substr(5));
            r.lostStarts += programLost;
            std::fprintf(stderr, "zvtest: Wine lost %d start(s) of the program; zvspawn started it again\n",
                         programLost);
        }
        if (!r.started && !r.timedOut) r.output += "[wine ended with " + describe(status) + "]";
        std::error_code ec;
        fs::remove_all(p.scratch_, ec);
        return r;
    }

    Result run(const std::string& commandLine, const Options& opt = Options()) const {
        Pending p = start(commandLine, opt);
        return finish(p, opt.timeout);
    }

    // Starts a Windows program with plain arguments through wine itself (Wine quotes them).
    Child startPlain(const std::vector<std::string>& args, const fs::path& outputFile,
                     const std::map<std::string, std::string>& env = {}) const {
        std::vector<std::string> argv = {wine_};
        argv.insert(argv.end(), args.begin(), args.end());
        return Child(argv, environment(env), outputFile);
    }

    // Ends every process of the prefix and waits for the wine server to stop.
    void killAll() const {
        Child k({wineserver_, "-k"}, environment({}), "/dev/null");
        k.wait(std::chrono::seconds(30));
        Child w({wineserver_, "-w"}, environment({}), "/dev/null");
        w.wait(std::chrono::seconds(30));
    }

private:
    static constexpr int kStarts = 5;  // starts of zvspawn tried in all

    static std::string describe(int status) {
        return WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }

    std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra) const {
        std::map<std::string, std::string> env = {
            {"WINEPREFIX", prefix_.string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=d"},
            {"DISPLAY", display_},
        };
        for (const auto& [k, v] : extra) env[k] = v;
        return env;
    }

    std::string wine_, wineserver_;
    fs::path prefix_, win64Dir_;
    std::string display_;
    mutable unsigned counter_ = 0;
};

// A display for one UI test: an Xvfb server that the given Wine shows its
// windows on. Ends every process of the prefix before the server goes, so the
// next test starts with a fresh wine server. UI tests run one at a time in
// their own prefix (zv_add_wine_gtest ... UI).
class UiSession {
public:
    explicit UiSession(Wine& wine) : wine_(wine) {
        wine_.killAll();
        wine_.setDisplay(xvfb_.display());
    }
    ~UiSession() {
        wine_.killAll();
        wine_.setDisplay("");
    }
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

private:
    Wine& wine_;
    Xvfb xvfb_;
};

}  // namespace zvtest
