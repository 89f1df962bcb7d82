// freespace <folder>: prints, as a whole number of mebibytes with no line end,
// the free space that the calling user may use on the volume of the folder
// (see FreeMegabytesFromBytes for the rules), or -1 when the system cannot
// tell. Exit code 0 after printing; -1 with the usage text on standard error
// when the argument count is not exactly one.
#include <windows.h>

#include <cstdio>

#include "free_megabytes.h"

namespace {

int FreeMegabytes(const char* path) {
    ULARGE_INTEGER availableToCaller, totalBytes, totalFree;
    if (!GetDiskFreeSpaceExA(path, &availableToCaller, &totalBytes, &totalFree)) return -1;
    return zv::tools::FreeMegabytesFromBytes(availableToCaller.QuadPart, totalFree.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    // A drive without media must not stop the caller with a system error box:
    // failures are reported as -1 only.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    if (argc != 2) {
        std::fprintf(stderr, "usage %s <filename>", argc > 0 && argv[0] ? argv[0] : "");
        return -1;
    }
    std::printf("%i", FreeMegabytes(argv[1]));
    return 0;
}
