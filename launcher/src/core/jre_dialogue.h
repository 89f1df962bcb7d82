// The boxes of the Java runtime check and what the check does with their
// answers, so each question, its buttons and every answer are tested without
// a display.
#pragma once

#include <cstdint>
#include <optional>

#include "install_texts.h"
#include "jre_search.h"
#include "notice.h"

namespace launcher {

// The box CheckJre shows for a fallback: the question with a program
// configured (Yes/No), the one without (OK/Cancel), or the access-denied
// message (OK); none for UseProgram. Every one is topmost and task-modal.
std::optional<Notice> JreFallbackNotice(JreFallback action, const InstallTexts& texts);

// What CheckJre does next.
enum class JreNext {
    Continue,  // CheckJre returns true: the runs go on
    Stop,      // CheckJre returns false: the launcher ends with 0
    Install,   // run the installer, then look again
};
struct JreAnswerOutcome {
    JreNext next;
    const char* entry;  // logged first; nullptr for none
};

// The answer to the box of a fallback: Yes or OK installs, No goes on
// (logged), Cancel or a closed box goes on; the access-denied message stops
// whatever the answer.
JreAnswerOutcome JudgeJreAnswer(JreFallback action, NoticeAnswer answer);

// The box shown when the Java runtime installer cannot be started.
Notice InstallerStartFailureNotice(uint32_t systemError);

}  // namespace launcher
