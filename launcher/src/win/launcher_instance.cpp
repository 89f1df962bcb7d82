#include "launcher_instance.h"

namespace launcher {

namespace {
HINSTANCE instanceHandle = nullptr;
}

void SetLauncherInstance(HINSTANCE instance) { instanceHandle = instance; }
HINSTANCE LauncherInstance() { return instanceHandle; }

}  // namespace launcher
