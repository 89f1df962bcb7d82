#include "script_messages.h"

#include "text_format.h"

namespace launcher {

const char kAutoPreScriptName[] = "launcher_pre_script.bat";
const char kExecutingAutoPreScript[] = "******** Executing AUTO PreScript **********\n";
const char kExecutingPreScript[] = "******** Executing PreScript **********\n";
const char kExecutingPostScript[] = "******** Executing PostScript **********\n";

Notice ScriptErrorNotice(const std::string& commandLine, uint32_t systemError) {
    return {Format("Could not start script [%s]: error 0x%X", commandLine.c_str(), static_cast<unsigned>(systemError)),
            "Script Error", NoticeIcon::Error};
}

}  // namespace launcher
