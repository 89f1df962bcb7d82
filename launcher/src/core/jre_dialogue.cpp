#include "jre_dialogue.h"

#include "text_format.h"

namespace launcher {

namespace {

Notice InstallNotice(const InstallTexts& texts, int textIndex, NoticeIcon icon, NoticeButtons buttons) {
    Notice n;
    n.text = GetText(texts, textIndex);
    n.caption = GetText(texts, kTextCaption);
    n.icon = icon;
    n.buttons = buttons;
    n.topmost = true;
    return n;
}

}  // namespace

std::optional<Notice> JreFallbackNotice(JreFallback action, const InstallTexts& texts) {
    switch (action) {
        case JreFallback::UseProgram:
            break;
        case JreFallback::StopAccessDenied:
            return InstallNotice(texts, kTextAccessDenied, NoticeIcon::Error, NoticeButtons::Ok);
        case JreFallback::ElevateThenAsk:
            return InstallNotice(texts, kTextAskWithProgram, NoticeIcon::Question, NoticeButtons::YesNo);
        case JreFallback::AskWithoutProgram:
            return InstallNotice(texts, kTextAskWithoutProgram, NoticeIcon::Warning, NoticeButtons::OkCancel);
    }
    return std::nullopt;
}

JreAnswerOutcome JudgeJreAnswer(JreFallback action, NoticeAnswer answer) {
    if (action == JreFallback::UseProgram) return {JreNext::Continue, nullptr};
    if (action == JreFallback::StopAccessDenied) return {JreNext::Stop, nullptr};
    switch (answer) {
        case NoticeAnswer::No:
            return {JreNext::Continue, "Do not install java bundle, and continue normally"};
        case NoticeAnswer::Yes:
        case NoticeAnswer::Ok:
            return {JreNext::Install, "Install java bundle"};
        case NoticeAnswer::Cancel:
        case NoticeAnswer::Closed:
            break;
    }
    return {JreNext::Continue, nullptr};
}

Notice InstallerStartFailureNotice(uint32_t systemError) {
    Notice n;
    n.text = Format("Could not start the Java Runtime installer, error 0x%X", static_cast<unsigned>(systemError));
    n.caption = "Zorvane - JRE Installation Error";
    n.icon = NoticeIcon::Error;
    return n;
}

}  // namespace launcher
