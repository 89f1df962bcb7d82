/* argrecorder.exe <record file> <arguments...>: a stand-in for the program a
 * file type is associated with. Writes its arguments after the record file,
 * one per line, and moves the result into place in one step, so a reader
 * never sees half a record. Exit code 0, or 2 when it cannot write. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    char partial[MAX_PATH + 16];
    if (snprintf(partial, sizeof partial, "%s.part", argv[1]) >= (int)sizeof partial) return 2;
    FILE* f = fopen(partial, "wb");
    if (!f) return 2;
    for (int i = 2; i < argc; i++) fprintf(f, "%s\n", argv[i]);
    if (fclose(f) != 0) return 2;
    return MoveFileExA(partial, argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
