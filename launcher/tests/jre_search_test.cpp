#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/install_texts.h"
#include "core/jre_search.h"
#include "core/registry_value.h"

using namespace launcher;

namespace {

const std::string kAdopt = kAdoptOpenJdkKey;
const std::string kSoft = kJavaSoftKey;

// A registry of string values, subkey lists and files; keys or values marked
// denied answer 5.
class FakeRegistry : public JreRegistry {
public:
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::map<std::string, std::vector<std::string>> subkeys;
    std::set<std::string> files;
    bool denied = false;

    int QueryString(std::string& out, const std::string& key, const std::string& value) override {
        if (denied) return kJreAccessDenied;
        auto it = values.find({key, value});
        if (it == values.end()) return kJreNotFound;
        out = it->second;
        return kJreFound;
    }
    int FindSubKey(std::string& out, const std::string& key, const std::string& pattern) override {
        if (denied) return kJreAccessDenied;
        for (const std::string& name : subkeys[key])
            if (SubkeyMatches(name, pattern)) {
                out = name;
                return kJreFound;
            }
        return kJreNotFound;
    }
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
};

struct SearchCase {
    const char* name;
    std::string min, required;
    std::function<void(FakeRegistry&)> setUp;
    int result;
    std::string javaw;
    std::string entry;  // an entry the log must hold
};

}  // namespace

TEST(JreSearch, Table) {
    auto home = [](FakeRegistry& r, const std::string& version, const std::string& folder) {
        r.values[{kSoft + "\\" + version, "JavaHome"}] = folder;
        r.files.insert(folder + "\\bin\\javaw.exe");
    };
    const SearchCase cases[] = {
        {"lowest 1.8, AdoptOpenJDK 11 installed", "1.8", "",
         [](FakeRegistry& r) {
             r.values[{kAdopt, "Path"}] = "C:\\Java\\jdk11";
             r.files.insert("C:\\Java\\jdk11\\bin\\javaw.exe");
         },
         kJreFound, "C:\\Java\\jdk11\\bin\\javaw.exe", "regKey = " + kAdopt},
        {"lowest 11, current 1.8: major too low", "11", "",
         [&](FakeRegistry& r) {
             r.values[{kSoft, "CurrentVersion"}] = "1.8";
             home(r, "1.8", "C:\\jre8");
         },
         kJreNotFound, "", "Major version is too low: 1"},
        {"lowest 1.8, current 1.7: minor too low", "1.8", "",
         [&](FakeRegistry& r) {
             r.values[{kSoft, "CurrentVersion"}] = "1.7";
             home(r, "1.7", "C:\\jre7");
         },
         kJreNotFound, "", "Minor version is too low: 7"},
        {"lowest 1.8, current 1.8.0_251", "1.8", "",
         [&](FakeRegistry& r) {
             r.values[{kSoft, "CurrentVersion"}] = "1.8.0_251";
             home(r, "1.8.0_251", "C:\\jre8u251");
         },
         kJreFound, "C:\\jre8u251\\bin\\javaw.exe", "Path = C:\\jre8u251"},
        {"lowest 1.8, nothing installed", "1.8", "", [](FakeRegistry&) {}, kJreNotFound, "",
         "Error while opening registry key SOFTWARE\\AdoptOpenJDK\\JRE and SOFTWARE\\JavaSoft\\Java Runtime "
         "Environment"},
        {"lowest 1.8, registry refused", "1.8", "", [](FakeRegistry& r) { r.denied = true; }, kJreAccessDenied, "",
         "Checking MIN required jre"},
        {"required 1.8*: the first subkey that fits", "", "1.8*",
         [&](FakeRegistry& r) {
             r.subkeys[kSoft] = {"1.7", "1.8", "1.8.0_251"};
             home(r, "1.8", "C:\\jre18");
             home(r, "1.8.0_251", "C:\\jre8u251");
         },
         kJreFound, "C:\\jre18\\bin\\javaw.exe", "Checking required jre"},
        {"required 1.8* with AdoptOpenJDK 11", "", "1.8*",
         [](FakeRegistry& r) {
             r.values[{kAdopt, "Path"}] = "C:\\Java\\jdk11";
             r.files.insert("C:\\Java\\jdk11\\bin\\javaw.exe");
             r.subkeys[kSoft] = {"1.8"};
         },
         kJreFound, "C:\\Java\\jdk11\\bin\\javaw.exe", "Path = C:\\Java\\jdk11"},
        {"required 1.9*: no subkey fits", "", "1.9*",
         [](FakeRegistry& r) {
             r.subkeys[kSoft] = {"1.7", "1.8"};
         },
         kJreNotFound, "", "Checking required jre"},
        {"required 1.8.0_251 exactly, without a version check", "", "1.8.0_251",
         [&](FakeRegistry& r) { home(r, "1.8.0_251", "C:\\jre8u251"); }, kJreFound, "C:\\jre8u251\\bin\\javaw.exe",
         "Path = "},
        {"registered home without javaw.exe", "", "1.8",
         [](FakeRegistry& r) {
             r.values[{kSoft + "\\1.8", "JavaHome"}] = "C:\\gone";
         },
         kJreNotFound, "", "FindJre(): no runtime at C:\\gone\\bin\\javaw.exe"},
        {"neither property", "", "", [](FakeRegistry&) {}, kJreNotFound, "", ""},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        c.setUp(registry);
        LauncherConfig config;
        config.jreMinRequired = c.min;
        config.jreRequired = c.required;
        std::vector<std::string> log;
        JreSearch search = FindJreIn(registry, config, [&](const std::string& e) { log.push_back(e); });
        EXPECT_EQ(c.result, search.result);
        EXPECT_EQ(c.javaw, search.javaw);
        if (!c.entry.empty()) {
            EXPECT_NE(log.end(), std::find(log.begin(), log.end(), c.entry));
        }
        if (c.result == kJreFound) {
            EXPECT_EQ(c.javaw, log.back());
        }
    }
}

TEST(JreSearch, VersionsAndSubkeyPatterns) {
    const std::tuple<const char*, int, int> versions[] = {
        {"1.8.0_251", 1, 8}, {"11", 11, 0}, {" 17.0.2", 17, 0}, {"x.5", 0, 5}, {"", 0, 0}, {"-1.-2", -1, -2},
    };
    for (const auto& [text, major, minor] : versions) {
        SCOPED_TRACE(text);
        EXPECT_EQ(major, ParseVersion(text).major);
        EXPECT_EQ(minor, ParseVersion(text).minor);
    }
    EXPECT_TRUE(SubkeyMatches("1.8.0_251", "1.8*"));
    EXPECT_TRUE(SubkeyMatches("1.8", "1.8*"));
    EXPECT_FALSE(SubkeyMatches("1.7", "1.8*"));
    EXPECT_FALSE(SubkeyMatches("1", "1.8*"));
    EXPECT_TRUE(SubkeyMatches("anything", "*"));
}

TEST(JreSearch, FallbackWhenNothingIsFound) {
    struct Case {
        const char* name;
        bool program, program64, bundle;
        int result;
        JreFallback action;
        const char* entry;
    };
    const Case cases[] = {
        {"program, no bundle", true, false, false, kJreNotFound, JreFallback::UseProgram,
         "No correct java version found on PC, use the specified Java program"},
        {"64-bit program only, no bundle", false, true, false, kJreAccessDenied, JreFallback::UseProgram,
         "No correct java version found on PC, use the specified Java program"},
        {"program and bundle, registry refused", true, false, true, kJreAccessDenied, JreFallback::UseProgram,
         "Install bundle found but impossible to open registry key to check java version, continue with specified "
         "java program"},
        {"program and bundle", true, false, true, kJreNotFound, JreFallback::ElevateThenAsk, nullptr},
        {"no program, registry refused", false, false, true, kJreAccessDenied, JreFallback::StopAccessDenied,
         "No program specified and impossible to open registry to check java version: abort"},
        {"no program", false, false, true, kJreNotFound, JreFallback::AskWithoutProgram,
         "No program specified and no correct java version found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherConfig config;
        if (c.program) config.program = "java.exe";
        if (c.program64) config.program64bits = "java64.exe";
        if (c.bundle) config.jreInstallBundle = "setup.exe";
        const JreFallbackChoice choice = ChooseJreFallback(c.result, config);
        EXPECT_EQ(c.action, choice.action);
        EXPECT_STREQ(c.entry, choice.entry);
    }
}

// The bytes a value read returned into the 1024-byte buffer. Wine stores a
// terminator with every string value, so the unterminated ones are tested here.
TEST(JreSearch, RegistryValueBytes) {
    const std::string key = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8";
    const std::string prefix = "RegQueryString(): the value JavaHome of " + key;
    struct Case {
        const char* name;
        std::string bytes;
        bool moreData, isString;
        bool found;
        std::string textOrEntry;
    };
    const Case cases[] = {
        {"1024 bytes without a terminator", std::string(1024, 'h'), false, true, false,
         prefix + " fills all 1024 bytes without a terminator; taken as not found"},
        {"1023 bytes and the terminator", std::string(1023, 'h') + '\0', false, true, true, std::string(1023, 'h')},
        {"1023 bytes without a terminator", std::string(1023, 'h'), false, true, true, std::string(1023, 'h')},
        {"the text ends at the first NUL", std::string("C:\\jre\0junk", 11), false, true, true, "C:\\jre"},
        {"empty", "", false, true, true, ""},
        {"longer than the buffer", "", true, true, false, prefix + " is longer than 1023 bytes; taken as not found"},
        {"not a string", "\x08\0\0\0", false, false, false, prefix + " is not a string; taken as not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryValueRead read;
        read.keyPath = key;
        read.valueName = "JavaHome";
        read.moreData = c.moreData;
        read.isString = c.isString;
        read.data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        read.size = c.bytes.size();
        const RegistryValueText judged = JudgeRegistryValue(read);
        EXPECT_EQ(c.found, judged.found);
        EXPECT_EQ(c.textOrEntry, c.found ? judged.text : judged.entry);
    }
}

TEST(InstallTexts, LanguageChoiceAndTexts) {
    const std::pair<uint16_t, const char*> languages[] = {
        {0x040C, "French"}, {0x080C, "French"},  {0x0410, "Italian"}, {0x0413, "Dutch"},
        {0x0813, "Dutch"},  {0x0409, "English"}, {0x0407, "English"}, {0x0000, "English"},
    };
    for (const auto& [id, name] : languages) EXPECT_STREQ(name, GetText(TextsForLanguage(id), kTextLanguageName)) << id;

    // Every record holds the English texts but for its language name.
    for (const InstallTexts* record : {&kFrenchTexts, &kDutchTexts, &kItalianTexts})
        for (int i = 0; i < kInstallTextCount; ++i)
            if (i != kTextLanguageName) {
                EXPECT_STREQ(GetText(kEnglishTexts, i), GetText(*record, i));
            }
    EXPECT_STREQ("Java Runtime Installation", GetText(kEnglishTexts, kTextCaption));
    EXPECT_STREQ("Installing Java Runtime Environment", GetText(kEnglishTexts, kTextDialogTitle));
    EXPECT_STREQ("Error while detecting installed components : access denied",
                 GetText(kEnglishTexts, kTextAccessDenied));
    EXPECT_EQ(nullptr, GetText(kEnglishTexts, -1));
    EXPECT_EQ(nullptr, GetText(kEnglishTexts, 7));

    char buffer[10];
    EXPECT_EQ(0, CopyText(kEnglishTexts, kTextCaption, buffer, sizeof buffer));
    EXPECT_STREQ("Java Run", buffer);  // at most size - 2 characters
    EXPECT_EQ(0, CopyText(kEnglishTexts, kTextLanguageName, buffer, sizeof buffer));
    EXPECT_STREQ("English", buffer);
    EXPECT_EQ(-1, CopyText(kEnglishTexts, 7, buffer, sizeof buffer));
}
