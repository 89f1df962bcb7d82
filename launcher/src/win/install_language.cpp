#include "install_language.h"

namespace launcher {

// The installer texts are not in this build: there is nothing to choose.
void SelectLanguage() {}

}  // namespace launcher
