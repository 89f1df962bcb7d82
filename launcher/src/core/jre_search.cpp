#include "jre_search.h"

#include <cstdint>
#include <cstdlib>

namespace launcher {

const char kAdoptOpenJdkKey[] = "SOFTWARE\\AdoptOpenJDK\\JRE\\11.0.8.10\\openj9\\MSI";
const char kJavaSoftKey[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

namespace {

const char kKeysMissing[] =
    "Error while opening registry key SOFTWARE\\AdoptOpenJDK\\JRE and SOFTWARE\\JavaSoft\\Java Runtime Environment";

// Leading blanks, an optional sign and digits; no digits give 0; saturates.
int ReadNumber(const char* p) {
    long long v = std::strtoll(p, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

}  // namespace

JavaVersion ParseVersion(const std::string& text) {
    JavaVersion v;
    v.major = ReadNumber(text.c_str());
    const size_t dot = text.find('.');
    if (dot != std::string::npos) v.minor = ReadNumber(text.c_str() + dot + 1);
    return v;
}

bool SubkeyMatches(const std::string& name, const std::string& pattern) {
    const std::string head = pattern.empty() ? pattern : pattern.substr(0, pattern.size() - 1);
    return name.compare(0, head.size(), head) == 0;
}

JreSearch FindJreIn(JreRegistry& registry, const LauncherConfig& config, const LogSink& log) {
    JreSearch search;
    std::string version;
    if (!config.jreMinRequired.empty()) {
        log("Checking MIN required jre");
        std::string path;
        if (registry.QueryString(path, kAdoptOpenJdkKey, "Path") == kJreFound) {
            version = "11";
        } else {
            const int r = registry.QueryString(version, kJavaSoftKey, "CurrentVersion");
            if (r != kJreFound) {
                log(kKeysMissing);
                search.result = r;
                return search;
            }
        }
        const JavaVersion installed = ParseVersion(version);
        const JavaVersion required = ParseVersion(config.jreMinRequired);
        if (installed.major < required.major) {
            log("Major version is too low: " + std::to_string(installed.major));
            return search;
        }
        if (installed.major == required.major && installed.minor < required.minor) {
            log("Minor version is too low: " + std::to_string(installed.minor));
            return search;
        }
    } else if (!config.jreRequired.empty()) {
        log("Checking required jre");
        if (config.jreRequired.back() == '*') {
            // An installed AdoptOpenJDK 11 counts first, tested as the lowest-version form tests it.
            std::string path;
            if (registry.QueryString(path, kAdoptOpenJdkKey, "Path") == kJreFound) {
                version = "11";
            } else {
                const int r = registry.FindSubKey(version, kJavaSoftKey, config.jreRequired);
                if (r != kJreFound) {
                    log(kKeysMissing);
                    search.result = r;
                    return search;
                }
            }
        } else {
            version = config.jreRequired;
        }
    } else {
        return search;
    }

    log("Checking jre location");
    log(std::string("regKey = ") + kAdoptOpenJdkKey);
    std::string home;
    int r = registry.QueryString(home, kAdoptOpenJdkKey, "Path");
    if (r != kJreFound) home.clear();
    log("Path = " + home);
    if (r != kJreFound) {
        r = registry.QueryString(home, std::string(kJavaSoftKey) + "\\" + version, "JavaHome");
        if (r != kJreFound) home.clear();
        log("Path = " + home);
        if (r != kJreFound) {
            search.result = r;
            return search;
        }
    }
    const std::string javaw = home + "\\bin\\javaw.exe";
    if (!registry.FileExists(javaw)) {
        log("FindJre(): no runtime at " + javaw);
        return search;
    }
    log(javaw);
    search.result = kJreFound;
    search.javaw = javaw;
    return search;
}

JreFallbackChoice ChooseJreFallback(int findResult, const LauncherConfig& config) {
    if (!config.program.empty() || !config.program64bits.empty()) {
        if (config.jreInstallBundle.empty())
            return {JreFallback::UseProgram, "No correct java version found on PC, use the specified Java program"};
        if (findResult == kJreAccessDenied)
            return {JreFallback::UseProgram,
                    "Install bundle found but impossible to open registry key to check java version, continue with "
                    "specified java program"};
        return {JreFallback::ElevateThenAsk, nullptr};
    }
    if (findResult == kJreAccessDenied)
        return {JreFallback::StopAccessDenied,
                "No program specified and impossible to open registry to check java version: abort"};
    return {JreFallback::AskWithoutProgram, "No program specified and no correct java version found"};
}

}  // namespace launcher
