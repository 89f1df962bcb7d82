#include "install_language.h"

#include <windows.h>

#include "core/install_texts.h"

namespace launcher {

namespace {
const InstallTexts* currentTexts = &kEnglishTexts;
}

void SelectLanguage() { currentTexts = &TextsForLanguage(LANGIDFROMLCID(GetUserDefaultLCID())); }

const char* GetText(int index) { return launcher::GetText(*currentTexts, index); }

const InstallTexts& CurrentTexts() { return *currentTexts; }

}  // namespace launcher
