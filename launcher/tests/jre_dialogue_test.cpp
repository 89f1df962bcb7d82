#include <gtest/gtest.h>

#include "core/jre_dialogue.h"

using namespace launcher;

namespace {

const char kCaption[] = "Java Runtime Installation";
const char kAskWithProgram[] =
    "In order to speed up the starting of the application, we can install some components on your local machine "
    "now.\nThis will only take 2 or 3 minutes.\n\nWould you like to do this now?";
const char kAskWithoutProgram[] =
    "In order to start the application, some components must be installed on your local machine now.\nThis will "
    "only take 2 or 3 minutes.\n\nWould you like to do this now?";
const char kAccessDenied[] = "Error while detecting installed components : access denied";

Notice Box(const char* text, NoticeIcon icon, NoticeButtons buttons) {
    Notice n;
    n.text = text;
    n.caption = kCaption;
    n.icon = icon;
    n.buttons = buttons;
    n.topmost = true;
    return n;
}

}  // namespace

// Each box CheckJre can show, and what every answer to it leads to.
TEST(JreDialogue, BoxesAndAnswers) {
    const Notice yesNo = Box(kAskWithProgram, NoticeIcon::Question, NoticeButtons::YesNo);
    const Notice okCancel = Box(kAskWithoutProgram, NoticeIcon::Warning, NoticeButtons::OkCancel);
    const Notice denied = Box(kAccessDenied, NoticeIcon::Error, NoticeButtons::Ok);
    const char* const kInstall = "Install java bundle";
    const char* const kDoNotInstall = "Do not install java bundle, and continue normally";
    struct Case {
        const char* name;
        JreFallback action;
        std::optional<Notice> box;
        NoticeAnswer answer;
        JreNext next;
        const char* entry;
    };
    const Case cases[] = {
        {"program: Yes installs", JreFallback::ElevateThenAsk, yesNo, NoticeAnswer::Yes, JreNext::Install, kInstall},
        {"program: No goes on", JreFallback::ElevateThenAsk, yesNo, NoticeAnswer::No, JreNext::Continue, kDoNotInstall},
        {"program: box closed goes on", JreFallback::ElevateThenAsk, yesNo, NoticeAnswer::Closed, JreNext::Continue,
         nullptr},
        {"no program: OK installs", JreFallback::AskWithoutProgram, okCancel, NoticeAnswer::Ok, JreNext::Install,
         kInstall},
        {"no program: Cancel goes on", JreFallback::AskWithoutProgram, okCancel, NoticeAnswer::Cancel,
         JreNext::Continue, nullptr},
        {"no program: box closed goes on", JreFallback::AskWithoutProgram, okCancel, NoticeAnswer::Closed,
         JreNext::Continue, nullptr},
        {"access denied: OK stops", JreFallback::StopAccessDenied, denied, NoticeAnswer::Ok, JreNext::Stop, nullptr},
        {"access denied: box closed stops", JreFallback::StopAccessDenied, denied, NoticeAnswer::Closed, JreNext::Stop,
         nullptr},
        {"configured program: no box", JreFallback::UseProgram, std::nullopt, NoticeAnswer::Closed, JreNext::Continue,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.box, JreFallbackNotice(c.action, kEnglishTexts));
        const JreAnswerOutcome outcome = JudgeJreAnswer(c.action, c.answer);
        EXPECT_EQ(c.next, outcome.next);
        EXPECT_STREQ(c.entry, outcome.entry);
    }
}

TEST(JreDialogue, InstallerThatCannotStart) {
    Notice expected;
    expected.text = "Could not start the Java Runtime installer, error 0x2";
    expected.caption = "Zorvane - JRE Installation Error";
    expected.icon = NoticeIcon::Error;
    EXPECT_EQ(expected, InstallerStartFailureNotice(2));
    EXPECT_EQ("Could not start the Java Runtime installer, error 0x800700C1",
              InstallerStartFailureNotice(0x800700C1).text);
}
