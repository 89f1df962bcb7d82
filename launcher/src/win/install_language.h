// The language of the Java runtime installer's texts: one process-wide
// current record, English until SelectLanguage has run.
#pragma once

namespace launcher {

// Chooses the record from the user's default locale.
void SelectLanguage();

// A text of the current record; nullptr for an index outside 0 to 6.
const char* GetText(int index);

struct InstallTexts;
const InstallTexts& CurrentTexts();

}  // namespace launcher
