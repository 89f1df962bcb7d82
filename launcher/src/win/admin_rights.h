// Administrator rights: the test, and starting an elevated copy of the launcher.
#pragma once

#include <cstdint>

namespace launcher {

enum class AdminAnswer { Yes, No, Unknown };

struct AdminTest {
    AdminAnswer answer;
    uint32_t error;  // with Unknown: the system error code of the failed test
};

// Whether the user's token is a member of the built-in Administrators group,
// or Unknown with the system error code when the test itself fails.
AdminTest QueryAdminMembership();

// When the user is not an administrator, starts the launcher's own executable
// again through the shell's "runas" verb, without arguments, and does not wait.
// A user whose rights cannot be told is taken as an administrator (this copy
// goes on and asks).
void ElevateToAdmin();

// The answer ElevateToAdmin and CheckJre go by: true for Yes and, after the
// failure is logged, for Unknown.
bool UserIsAdminOrUnknown();

}  // namespace launcher
