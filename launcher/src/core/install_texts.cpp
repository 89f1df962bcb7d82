#include "install_texts.h"

#include <algorithm>
#include <cstring>

namespace launcher {

namespace {

// clang-format off
#define LAUNCHER_INSTALL_TEXTS(language)                                                                            \
    {                                                                                                               \
        {"In order to speed up the starting of the application, we can install some components on your local "     \
         "machine now.\nThis will only take 2 or 3 minutes.\n\nWould you like to do this now?",                     \
         "In order to start the application, some components must be installed on your local machine now.\nThis "  \
         "will only take 2 or 3 minutes.\n\nWould you like to do this now?",                                        \
         "Java Runtime Installation", "Please wait while the Java Runtime Environment is being installed...",       \
         "Installing Java Runtime Environment", language,                                                           \
         "Error while detecting installed components : access denied"}                                              \
    }
// clang-format on

}  // namespace

const InstallTexts kEnglishTexts = LAUNCHER_INSTALL_TEXTS("English");
const InstallTexts kFrenchTexts = LAUNCHER_INSTALL_TEXTS("French");
const InstallTexts kDutchTexts = LAUNCHER_INSTALL_TEXTS("Dutch");
const InstallTexts kItalianTexts = LAUNCHER_INSTALL_TEXTS("Italian");

#undef LAUNCHER_INSTALL_TEXTS

const InstallTexts& TextsForLanguage(uint16_t languageId) {
    switch (languageId & 0x3FF) {
        case 0x0C:
            return kFrenchTexts;
        case 0x10:
            return kItalianTexts;
        case 0x13:
            return kDutchTexts;
        default:
            return kEnglishTexts;
    }
}

const char* GetText(const InstallTexts& record, int index) {
    return index >= 0 && index < kInstallTextCount ? record.texts[index] : nullptr;
}

int CopyText(const InstallTexts& record, int index, char* buffer, size_t size) {
    const char* text = GetText(record, index);
    if (!text || !buffer || size < 2) return -1;
    const size_t n = std::min(std::strlen(text), size - 2);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return 0;
}

}  // namespace launcher
