#include "admin_rights.h"

#include <windows.h>
#include <shellapi.h>

#include "log_file.h"

namespace launcher {

namespace {

struct SidOwner {
    PSID sid = nullptr;
    ~SidOwner() {
        if (sid) FreeSid(sid);
    }
};

}  // namespace

AdminTest QueryAdminMembership() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    SidOwner admins;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins.sid))
        return {AdminAnswer::Unknown, GetLastError()};
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, admins.sid, &member)) return {AdminAnswer::Unknown, GetLastError()};
    return {member ? AdminAnswer::Yes : AdminAnswer::No, 0};
}

bool UserIsAdminOrUnknown() {
    const AdminTest test = QueryAdminMembership();
    if (test.answer == AdminAnswer::Unknown) {
        LogMessage("Not able to determine if admin or not");
        LogMessage("QueryAdminMembership(): error %lu", static_cast<unsigned long>(test.error));
    }
    return test.answer != AdminAnswer::No;
}

void ElevateToAdmin() {
    if (UserIsAdminOrUnknown()) return;
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        LogMessage("Not able to elevate to admin: ");
        return;
    }
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = "runas";
    info.lpFile = exe;
    info.nShow = SW_NORMAL;
    if (!ShellExecuteExA(&info) && GetLastError() != ERROR_CANCELLED) LogMessage("Not able to elevate to admin: ");
}

}  // namespace launcher
