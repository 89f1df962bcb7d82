#include "jre_check.h"

#include <windows.h>

#include <string>

#include "admin_rights.h"
#include "core/install_texts.h"
#include "core/jre_search.h"
#include "install_dialog.h"
#include "install_language.h"
#include "log_file.h"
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

int Ask(int textIndex, UINT style) {
    return MessageBoxA(nullptr, GetText(textIndex), GetText(kTextCaption), style | MB_TOPMOST | MB_TASKMODAL);
}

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
    int answer = 0;
    switch (choice.action) {
    case JreFallback::UseProgram:
        return true;
    case JreFallback::StopAccessDenied:
        Ask(kTextAccessDenied, MB_OK | MB_ICONERROR);
        return false;
    case JreFallback::ElevateThenAsk:
        ElevateToAdmin();
        if (!UserIsAdmin()) {
            LogMessage("we don't have admin right, if first time you see this message --> it is normal");
            return false;  // the elevated copy, if the user allowed it, carries on
        }
        LogMessage("Install bundle found. Ask to install java version");
        answer = Ask(kTextAskWithProgram, MB_YESNO | MB_ICONQUESTION);
        break;
    case JreFallback::AskWithoutProgram:
        answer = Ask(kTextAskWithoutProgram, MB_OKCANCEL | MB_ICONWARNING);
        break;
    }

    if (answer == IDNO) {
        LogMessage("Do not install java bundle, and continue normally");
        return true;
    }
    if (answer != IDYES && answer != IDOK) return true;  // Cancel, or the box was closed
    LogMessage("Install java bundle");
    if (!InstallJre(paths, config)) return false;
    return FindJre(paths, config) != kJreNotFound;
}

}  // namespace launcher
