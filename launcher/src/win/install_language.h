// The language of the Java runtime installer's texts.
#pragma once

namespace launcher {

// Chooses the installer texts from the user's default locale.
void SelectLanguage();

}  // namespace launcher
