#include "property_file.h"

#include <algorithm>
#include <cctype>

#include "text_format.h"

namespace launcher {

namespace {

const char kCaption[] = "Error loading configuration file";

bool StartsWithNoCase(const std::string& a, const char* prefix) {
    size_t n = 0;
    while (prefix[n]) ++n;
    return a.size() >= n && EqualsNoCase(a.substr(0, n), prefix);
}

bool IsYes(const std::string& value) { return EqualsNoCase(value, "yes"); }

Notice Warning(std::string text) { return {std::move(text), kCaption, NoticeIcon::None}; }

enum class Kind { Flag, Text, FirstNonEmpty, LastNonEmpty };

struct Key {
    const char* name;
    Kind kind;
    bool LauncherConfig::*flag;
    std::string LauncherConfig::*text;
};

const Key kKeys[] = {
    {"debug", Kind::Flag, &LauncherConfig::debug, nullptr},
    {"watchfilechanges", Kind::Flag, &LauncherConfig::watchfilechanges, nullptr},
    {"loop", Kind::Flag, &LauncherConfig::loop, nullptr},
    {"program", Kind::FirstNonEmpty, nullptr, &LauncherConfig::program},
    {"program64bits", Kind::FirstNonEmpty, nullptr, &LauncherConfig::program64bits},
    {"classpath", Kind::Text, nullptr, &LauncherConfig::classpath},
    {"jrearg", Kind::Text, nullptr, &LauncherConfig::jrearg},
    {"jrearg64bits", Kind::Text, nullptr, &LauncherConfig::jrearg64bits},
    {"libdir", Kind::Text, nullptr, &LauncherConfig::libdir},
    {"mainclass", Kind::Text, nullptr, &LauncherConfig::mainclass},
    {"directory", Kind::LastNonEmpty, nullptr, &LauncherConfig::processdir},
    {"preScript", Kind::Text, nullptr, &LauncherConfig::preScript},
    {"postScript", Kind::Text, nullptr, &LauncherConfig::postScript},
    {"log", Kind::Text, nullptr, &LauncherConfig::log},
    {"check.preInstalled.jre", Kind::Flag, &LauncherConfig::checkPreInstalledJre, nullptr},
    {"jre.min.required", Kind::Text, nullptr, &LauncherConfig::jreMinRequired},
    {"jre.required", Kind::Text, nullptr, &LauncherConfig::jreRequired},
    {"jre.install.bundle", Kind::Text, nullptr, &LauncherConfig::jreInstallBundle},
    {"automx", Kind::Flag, &LauncherConfig::automx, nullptr},
    {"automx.min", Kind::Text, nullptr, &LauncherConfig::automxMin},
    {"automx.max", Kind::Text, nullptr, &LauncherConfig::automxMax},
    {"automx.reserved", Kind::Text, nullptr, &LauncherConfig::automxReserved},
    {"epr", Kind::Flag, &LauncherConfig::epr, nullptr},
    {"epr.port", Kind::Text, nullptr, &LauncherConfig::eprPort},
};

const char kAddedOptionPrefix[] = "jrearg.add.";

const Key* FindKey(const std::string& key) {
    for (const Key& k : kKeys)
        if (EqualsNoCase(key, k.name)) return &k;
    return nullptr;
}

void Apply(const Key& k, const std::string& value, LauncherConfig& config) {
    switch (k.kind) {
        case Kind::Flag:
            config.*k.flag = IsYes(value);
            break;
        case Kind::Text:
            config.*k.text = value;
            break;
        case Kind::FirstNonEmpty:
            if ((config.*k.text).empty()) config.*k.text = value;
            break;
        case Kind::LastNonEmpty:
            if (!value.empty()) config.*k.text = value;
            break;
    }
}

// The first rule the record breaks, or nullptr.
const char* BrokenRule(const LauncherConfig& c) {
    if (c.program.empty() && c.program64bits.empty() && !c.checkPreInstalledJre)
        return "No 'program' property found in configuration file";
    if (c.classpath.empty()) return "No 'classpath' property found in configuration file";
    if (c.mainclass.empty()) return "No 'mainclass' property found in configuration file";
    if (c.checkPreInstalledJre && c.jreMinRequired.empty() && c.jreRequired.empty())
        return "One of the properties 'jre.min.required' or 'jre.required' must be defined when checking for "
               "local JRE!";
    if (c.program.empty() && c.program64bits.empty() && c.jreInstallBundle.empty())
        return "The property 'jre.install.bundle' must be defined when 'program' is not!";
    return nullptr;
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void Trim(std::string& text) {
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1])) --last;
    text = text.substr(first, last - first);
}

std::string TextModeView(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x1a') break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += c;
    }
    return text;
}

bool ReadConfigLine(const std::string& text, size_t& pos, std::string& line) {
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        line = text.substr(pos, end - pos);
        pos = end;
        // A line is a C string: what follows a NUL byte on it is not read.
        line.resize(std::min(line.size(), line.find('\0')));
        Trim(line);
        if (!line.empty() && line[0] != '#') return true;
    }
    return false;
}

bool SplitProperty(const std::string& line, std::string& key, std::string& value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    Trim(key);
    Trim(value);
    return true;
}

ConfigOutcome ParseConfig(const std::string& lacPath, const std::string& bytes, LauncherConfig& config) {
    ConfigOutcome out;
    config.eprPort = "4009";
    config.epr = false;
    // Options added with "jrearg.add." keys; they reach a field only when its own key occurs.
    std::string added = " ";
    bool sawJrearg = false, sawJrearg64 = false;

    const std::string text = TextModeView(bytes);
    size_t pos = 0;
    std::string line, key, value;
    while (ReadConfigLine(text, pos, line)) {
        if (!SplitProperty(line, key, value)) {
            out.notices.push_back(
                Warning(Format("Invalid line in config file %s.\n%s", lacPath.c_str(), line.c_str())));
            out.result = kConfigInvalidLine;
            break;
        }
        if (StartsWithNoCase(key, kAddedOptionPrefix)) {
            added += value;
            added += ' ';
            continue;
        }
        const Key* k = FindKey(key);
        if (!k) {
            out.notices.push_back(
                Warning(Format("Invalid property in config file %s, %s", lacPath.c_str(), key.c_str())));
            continue;
        }
        Apply(*k, value, config);
        if (k->text == &LauncherConfig::jrearg) sawJrearg = true;
        if (k->text == &LauncherConfig::jrearg64bits) sawJrearg64 = true;
    }
    if (sawJrearg) config.jrearg += added;
    if (sawJrearg64) config.jrearg64bits += added;
    if (out.result != kConfigOk) return out;

    if (config.epr && config.loop) {
        out.notices.push_back(Warning("Conflicting arguments: 'epr' and 'loop'. 'epr' will be disabled."));
        config.epr = false;
    }
    if (const char* rule = BrokenRule(config)) {
        out.notices.push_back({rule, kCaption, NoticeIcon::Error});
        out.result = kConfigMissingProperty;
    }
    return out;
}

Notice ConfigFileMissingNotice(const std::string& lacPath) {
    return Warning(Format("Could not find file %s.\nPlease reinstall the application.", lacPath.c_str()));
}

}  // namespace launcher
