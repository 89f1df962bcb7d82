#include "jre_check.h"

#include <windows.h>

#include <optional>
#include <string>

#include "admin_rights.h"
#include "core/jre_dialogue.h"
#include "core/jre_search.h"
#include "install_dialog.h"
#include "install_language.h"
#include "log_file.h"
#include "message_box.h"
#include "registry.h"

namespace launcher {

namespace {

class WindowsJreRegistry : public JreRegistry {
public:
    int QueryString(std::string& out, const std::string& keyPath, const std::string& valueName) override {
        return RegQueryString(out, keyPath, valueName);
    }
    int FindSubKey(std::string& out, const std::string& keyPath, const std::string& pattern) override {
        return RegFindSubKey(out, keyPath, pattern);
    }
    bool FileExists(const std::string& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
};

}  // namespace

int FindJre(const LauncherPaths&, LauncherConfig& config) {
    WindowsJreRegistry registry;
    const JreSearch search =
        FindJreIn(registry, config, [](const std::string& entry) { LogMessage("%s", entry.c_str()); });
    if (search.result == kJreFound) config.program = search.javaw;
    return search.result;
}

bool CheckJre(LauncherPaths& paths, LauncherConfig& config) {
    const int found = FindJre(paths, config);
    if (found == kJreFound) return true;

    const JreFallbackChoice choice = ChooseJreFallback(found, config);
    if (choice.entry) LogMessage("%s", choice.entry);
    if (choice.action == JreFallback::ElevateThenAsk) {
        ElevateToAdmin();
        if (!UserIsAdminOrUnknown()) {
            LogMessage("we don't have admin right, if first time you see this message --> it is normal");
            return false;  // the elevated copy, if the user allowed it, carries on
        }
        LogMessage("Install bundle found. Ask to install java version");
    }
    const std::optional<Notice> box = JreFallbackNotice(choice.action, CurrentTexts());
    const NoticeAnswer answer = box ? ShowNotice(*box) : NoticeAnswer::Closed;
    const JreAnswerOutcome outcome = JudgeJreAnswer(choice.action, answer);
    if (outcome.entry) LogMessage("%s", outcome.entry);
    switch (outcome.next) {
        case JreNext::Continue:
            return true;
        case JreNext::Stop:
            return false;
        case JreNext::Install:
            break;
    }
    if (!InstallJre(paths, config)) return false;
    return FindJre(paths, config) != kJreNotFound;
}

}  // namespace launcher
