// A scratch installation of launch.exe for the Wine tests: the launcher in
// <root>\app, two copies of the fake Java program in <root>\jre (java32.exe and
// java64.exe, sharing one control file and one record file).
#pragma once

#include <gtest/gtest.h>
#include <zvtest/wine.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace launcher_test {

namespace fs = std::filesystem;

// One run of the fake Java program, as it recorded itself.
struct FakeRun {
    std::string cmdline, cwd;
    bool stdIn = false, stdOut = false, stdErr = false;
    bool finished = false;  // it was not ended before its sleep was over
};

class Sandbox {
public:
    explicit Sandbox(const zvtest::Wine& wine) : wine_(wine) {
        fs::create_directories(app());
        fs::create_directories(jre());
        fs::copy_file(wine.program("launcher/launch.exe"), app() / "launch.exe");
        fs::copy_file(wine.program("launcher/fakejava.exe"), jre() / "java32.exe");
        fs::copy_file(wine.program("launcher/fakejava.exe"), jre() / "java64.exe");
    }

    fs::path root() const { return tmp_.path(); }
    fs::path app() const { return root() / "app"; }
    fs::path jre() const { return root() / "jre"; }

    // Placeholders in expected texts: {exe} {app} {lac} {java32} {java64} {root}.
    std::string expand(std::string text) const {
        const std::pair<const char*, std::string> names[] = {
            {"{exe}", zvtest::winPath(app() / "launch.exe")},    {"{app}", zvtest::winPath(app())},
            {"{lac}", zvtest::winPath(app() / "launch.lac")},    {"{java32}", zvtest::winPath(jre() / "java32.exe")},
            {"{java64}", zvtest::winPath(jre() / "java64.exe")}, {"{root}", zvtest::winPath(root())},
        };
        for (const auto& [name, value] : names)
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, std::string(name).size(), value);
        return text;
    }

    // The property file (placeholders expanded), by default app\launch.lac.
    void writeLac(const std::string& text, const fs::path& where = {}) const {
        zvtest::writeFile(where.empty() ? app() / "launch.lac" : where, expand(text));
    }
    // What the fake Java program does (see fakejava.c).
    void control(const std::string& text) const { zvtest::writeFile(jre() / "fakejava.ctl", expand(text)); }

    // Starts "<root>\app\launch.exe" <tail> from the root folder.
    zvtest::RunResult run(const std::string& tail, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        zvtest::RunOptions opt;
        opt.workingDir = root();
        opt.timeout = timeout;
        return wine_.run(commandLine(tail), opt);
    }
    std::string commandLine(const std::string& tail) const {
        return "\"" + zvtest::winPath(app() / "launch.exe") + "\"" + (tail.empty() ? "" : " " + expand(tail));
    }

    std::vector<FakeRun> runs() const {
        std::vector<FakeRun> out;
        std::istringstream in(zvtest::readFile(jre() / "fakejava.rec"));
        std::string line;
        while (std::getline(in, line)) {
            if (line == "run")
                out.emplace_back();
            else if (out.empty())
                continue;
            else if (line.rfind("cmdline=", 0) == 0)
                out.back().cmdline = line.substr(8);
            else if (line.rfind("cwd=", 0) == 0)
                out.back().cwd = line.substr(4);
            else if (line.rfind("stdin=", 0) == 0)
                out.back().stdIn = line == "stdin=1";
            else if (line.rfind("stdout=", 0) == 0)
                out.back().stdOut = line == "stdout=1";
            else if (line.rfind("stderr=", 0) == 0)
                out.back().stdErr = line == "stderr=1";
            else if (line == "finished")
                out.back().finished = true;
        }
        return out;
    }

    std::string log(const std::string& name = "launcher.log") const { return zvtest::readFile(app() / name); }

private:
    const zvtest::Wine& wine_;
    zvtest::TempDir tmp_;
};

// A minimal valid property file for the 32-bit fake, logging to launcher.log.
inline std::string BasicLac() {
    return "program={java32}\nclasspath=lib\\a.jar\nmainclass=org.example.Main\nlog=launcher.log\n";
}

// The log's entries with their time stamps taken off; fails the test when an
// entry does not begin with a well-formed stamp. Text written between entries
// by the children is kept as its own item.
inline std::vector<std::string> LogEntries(const std::string& log) {
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{4}  )");
    std::vector<std::string> entries;
    size_t pos = 0;
    while (pos < log.size()) {
        std::smatch m;
        std::string rest = log.substr(pos);
        if (std::regex_search(rest, m, stamp, std::regex_constants::match_continuous)) {
            size_t end = log.find("\r\n", pos + m.length());
            end = end == std::string::npos ? log.size() : end + 2;
            entries.push_back(log.substr(pos + m.length(), end - pos - m.length()));
            pos = end;
        } else {
            // Child output runs up to the next entry's stamp.
            std::smatch next;
            size_t end = std::regex_search(rest, next, stamp) ? pos + next.position() : log.size();
            entries.push_back("[child] " + log.substr(pos, end - pos));
            pos = end;
        }
    }
    return entries;
}

// Replaces every Java runtime entry of the prefix, in both views, by the given .reg lines.
inline void SetJavaRegistry(const zvtest::Wine& wine, const Sandbox& s, const std::string& lines) {
    const fs::path file = s.root() / "fixture.reg";
    std::string text =
        "REGEDIT4\r\n\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\JavaSoft]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\AdoptOpenJDK]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\AdoptOpenJDK]\r\n\r\n" +
        lines;
    // {root} inside .reg strings, where backslashes are doubled.
    std::string root;
    for (char c : zvtest::winPath(s.root())) root += c == '\\' ? std::string("\\\\") : std::string(1, c);
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
    zvtest::writeFile(file, text);
    zvtest::Child regedit = wine.startPlain({"regedit", "/S", zvtest::winPath(file)}, s.root() / "regedit.out");
    ASSERT_EQ(0, regedit.wait(std::chrono::seconds(60))) << zvtest::readFile(s.root() / "regedit.out");
}

}  // namespace launcher_test
