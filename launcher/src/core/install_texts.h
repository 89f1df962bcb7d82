// The texts of the Java runtime installation, one record per user language.
// Every record holds the same English texts but for its language name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

enum InstallTextIndex : int {
    kTextAskWithProgram = 0,     // question when a program is configured
    kTextAskWithoutProgram = 1,  // question when no program is configured
    kTextCaption = 2,            // caption of the message boxes
    kTextDialogText = 3,         // text of the progress dialog
    kTextDialogTitle = 4,        // title of the progress dialog
    kTextLanguageName = 5,
    kTextAccessDenied = 6,
    kInstallTextCount = 7,
};

struct InstallTexts {
    const char* texts[kInstallTextCount];
};

extern const InstallTexts kEnglishTexts;
extern const InstallTexts kFrenchTexts;
extern const InstallTexts kDutchTexts;
extern const InstallTexts kItalianTexts;

// The record for a language identifier, by its primary language (the low 10
// bits): French, Italian, Dutch, else English.
const InstallTexts& TextsForLanguage(uint16_t languageId);

// A text of the record; nullptr for an index outside 0 to 6.
const char* GetText(const InstallTexts& record, int index);

// Copies at most size - 2 characters of a text and a terminator; 0, or -1 for
// a bad index (or no room for the terminator).
int CopyText(const InstallTexts& record, int index, char* buffer, size_t size);

}  // namespace launcher
