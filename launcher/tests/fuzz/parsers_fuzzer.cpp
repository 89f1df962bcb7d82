// Fuzzes the property-file and command-line parsers, and what is built from
// their output: the Java command line, the EPR request and the heap choice.
// The input is the property file; its first line, after the launcher's own
// path, is also the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/command_line.h"
#include "core/epr_request.h"
#include "core/heap_choice.h"
#include "core/java_command.h"
#include "core/property_file.h"

using namespace launcher;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool HoldsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    LauncherConfig config;
    const ConfigOutcome outcome = ParseConfig("C:\\app\\launch.lac", bytes, config);
    Check(outcome.result == kConfigOk || outcome.result == kConfigInvalidLine ||
          outcome.result == kConfigMissingProperty);
    for (const std::string* field : {&config.program, &config.classpath, &config.jrearg, &config.libdir,
                                     &config.mainclass, &config.preScript, &config.postScript, &config.log})
        Check(!HoldsNul(*field));

    const std::string tail = bytes.substr(0, bytes.find('\n'));
    LauncherPaths paths;
    const CommandLineOutcome parsed = ParseCommandLine("\"C:\\app\\launch.exe\" " + tail, tail, paths);
    if (!parsed.showUsage) {
        Check(paths.exePath == "C:\\app\\launch.exe");
        Check(!paths.lacPath.empty());
        Check(paths.javaArgs.size() + paths.jvmArgs.size() <= tail.size() + paths.jvmArgs.size());
    }
    // The parser copies bytes; a path of its own making is all that may come from outside the tail.
    Check(GetExePath(tail, tail.substr(tail.size() / 2)).size() <= tail.size());

    const Flavour flavour = SelectFlavour(config, false, true);
    const JavaCommandLine line = BuildJavaCommandLine(MakeJavaCommand(flavour, "-mx1", 8000, paths, config));
    Check(line.fits() ? line.text.size() == line.length : line.text.size() == kMaxCommandLineLength + 1);

    size_t tokenBytes = 0;
    for (const std::string& token : SplitEprTokens(paths.javaArgs)) tokenBytes += token.size();
    Check(tokenBytes <= paths.javaArgs.size());

    config.automx = true;
    const HeapChoice heap = ChooseHeap(MemoryFigures{uint64_t{1} << 33, 1u << 30, uint64_t{1} << 32, 3u << 30}, config,
                                       [](uint64_t bytes) { return bytes % 3 != 0; });
    Check(heap.option.empty() ||
          (heap.option.rfind("-mx", 0) == 0 && heap.option != "-mx0" && heap.option.find('-', 1) == std::string::npos));
    return 0;
}
