/* zvspawn.exe <command line file> <exit code file> [<working folder> [<application name>]]
 *
 * Starts the command line stored in the first file, byte for byte, with
 * CreateProcess (so no argument quoting of Wine's gets in the way), waits for
 * it, and writes its exit code as a signed decimal to the second file. Wine
 * hands only the low 8 bits of an exit code to Linux; this keeps all 32.
 * Handles are inherited, so the child shares this program's standard streams.
 * Exit code: 0 when the child ran, 2 on a usage or file error, 3 when the
 * process could not be created.
 *
 * The exit code file is created empty first thing, so the harness can tell a
 * zvspawn that never ran from one that did.
 *
 * On a busy machine Wine now and then loses a new process while it is still
 * starting, before any of its code has run; CreateProcess then fails with
 * ERROR_INTERNAL_ERROR. That start is made again, up to kStarts times in all,
 * and the number of lost starts goes on the exit code file's second line
 * ("lost=N"). ZV_SPAWN_LOSE_STARTS=N makes the first N starts count as lost
 * without trying them, for the harness's own test. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

enum { kStarts = 5 };

/* The number of starts to count as lost without trying them (the harness's own test). */
static int starts_to_lose(void) {
    char text[16];
    DWORD n = GetEnvironmentVariableA("ZV_SPAWN_LOSE_STARTS", text, sizeof text);
    return n > 0 && n < sizeof text ? atoi(text) : 0;
}

static char* read_all(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) != 0) {
        fclose(f);
        return NULL;
    }
    long n = ftell(f);
    if (n < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return NULL;
    }
    char* buf = (char*)malloc((size_t)n + 1);
    if (!buf) {
        fclose(f);
        return NULL;
    }
    size_t got = fread(buf, 1, (size_t)n, f);
    fclose(f);
    buf[got] = '\0';
    return buf;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        fprintf(stderr,
                "usage: zvspawn <command line file> <exit code file> [<working folder> [<application name>]]\n");
        return 2;
    }
    FILE* marker = fopen(argv[2], "wb");
    if (!marker) {
        fprintf(stderr, "zvspawn: cannot write %s\n", argv[2]);
        return 2;
    }
    fclose(marker);
    char* cmdline = read_all(argv[1]);
    if (!cmdline) {
        fprintf(stderr, "zvspawn: cannot read %s\n", argv[1]);
        return 2;
    }
    const char* cwd = (argc >= 4 && argv[3][0]) ? argv[3] : NULL;
    const char* app = (argc >= 5 && argv[4][0]) ? argv[4] : NULL;
    const int toLose = starts_to_lose();

    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    int lost = 0;
    for (;;) {
        ZeroMemory(&si, sizeof si);
        si.cb = sizeof si;
        ZeroMemory(&pi, sizeof pi);
        BOOL created;
        if (lost < toLose) {
            created = FALSE;
            SetLastError(ERROR_INTERNAL_ERROR);
        } else {
            created = CreateProcessA(app, cmdline, NULL, NULL, TRUE, 0, NULL, cwd, &si, &pi);
        }
        if (created) break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || lost + 1 >= kStarts) {
            fprintf(stderr, "zvspawn: CreateProcess failed with error %lu\n", error);
            free(cmdline);
            return 3;
        }
        ++lost;
        Sleep(50 * lost);
    }
    free(cmdline);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        fprintf(stderr, "zvspawn: cannot write %s\n", argv[2]);
        return 2;
    }
    fprintf(out, "%ld\n", (long)(int)code);
    if (lost > 0) fprintf(out, "lost=%d\n", lost);
    fclose(out);
    return 0;
}
