// Finding an installed Java runtime of the required version in the registry,
// and what the launcher does when none is found. The registry itself is read
// through the JreRegistry interface, so the choice runs anywhere.
#pragma once

#include <functional>
#include <string>

#include "launcher_records.h"

namespace launcher {

// Results of the registry look-ups and of FindJre.
enum JreLookup : int { kJreNotFound = 0, kJreFound = 1, kJreAccessDenied = 5 };

extern const char kAdoptOpenJdkKey[];  // its "Path" value: an installed runtime of version "11"
extern const char kJavaSoftKey[];      // "CurrentVersion", and one subkey per installed version

// A Java version: the number at the start of the text, and the one after its first '.'.
struct JavaVersion {
    int major = 0;
    int minor = 0;
};
JavaVersion ParseVersion(const std::string& text);

// Whether a subkey name fits a version pattern ending in '*': its leading
// characters equal the pattern without its last character (case counts).
bool SubkeyMatches(const std::string& name, const std::string& pattern);

using LogSink = std::function<void(const std::string& entry)>;

class JreRegistry {
public:
    virtual ~JreRegistry() = default;
    // A string value of a key under HKEY_LOCAL_MACHINE: a JreLookup result.
    virtual int QueryString(std::string& out, const std::string& keyPath, const std::string& valueName) = 0;
    // The first subkey of the key whose name fits the pattern: a JreLookup result.
    virtual int FindSubKey(std::string& out, const std::string& keyPath, const std::string& pattern) = 0;
    virtual bool FileExists(const std::string& path) = 0;
};

struct JreSearch {
    int result = kJreNotFound;
    std::string javaw;  // with kJreFound: the runtime's javaw.exe
};

// Looks for a runtime by jre.min.required (lowest version) or else by
// jre.required (a version, or a prefix ending in '*'); logs each step.
JreSearch FindJreIn(JreRegistry& registry, const LauncherConfig& config, const LogSink& log);

// What the launcher does when FindJre found nothing.
enum class JreFallback {
    UseProgram,         // go on with the configured program
    ElevateThenAsk,     // a program and a bundle: elevate, then ask (Yes/No)
    StopAccessDenied,   // no program and the registry refused: show the access-denied text, stop
    AskWithoutProgram,  // no program: ask (OK/Cancel)
};
struct JreFallbackChoice {
    JreFallback action;
    const char* entry;  // logged before the action; nullptr for none
};
JreFallbackChoice ChooseJreFallback(int findResult, const LauncherConfig& config);

}  // namespace launcher
