/* fakejava.exe: stands in for the Java program the launcher starts.
 *
 * Reads "fakejava.ctl" in its own folder, lines of key=value:
 *   exit=<code> [<code>...]   exit code of the first, second, ... run (the last repeats)
 *   sleep=<ms> [<ms>...]      how long each run lasts before it exits
 *   say=<text>                written to standard output (with CR LF)
 *   record=<path>             where runs are recorded (default: fakejava.rec beside the control file)
 * Each run appends a record:
 *   run
 *   cmdline=<its full command line>
 *   cwd=<its current folder>
 *   stdin=, stdout=, stderr=<1 when it got that handle, else 0>, one line each
 *   end
 * and, when it was not ended before, "finished" once its sleep is over.
 * The run's index is the number of records already in the file. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char control[32768];

static const char* value_of(const char* key) {
    size_t n = strlen(key);
    for (const char* p = control; *p;) {
        if (strncmp(p, key, n) == 0 && p[n] == '=') return p + n + 1;
        p = strchr(p, '\n');
        if (!p) break;
        p++;
    }
    return NULL;
}

/* The index-th number of a space-separated list ending at the line's end; the last repeats. */
static long nth_number(const char* list, int index, long fallback) {
    long v = fallback;
    for (int i = 0; list && *list && *list != '\r' && *list != '\n'; i++) {
        char* end;
        v = strtol(list, &end, 10);
        if (end == list || i == index) break;
        list = end;
        while (*list == ' ') list++;
    }
    return v;
}

static void copy_line(char* out, size_t size, const char* in) {
    size_t i = 0;
    while (in && in[i] && in[i] != '\r' && in[i] != '\n' && i + 1 < size) {
        out[i] = in[i];
        i++;
    }
    out[i] = '\0';
}

static int has_handle(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != NULL && h != INVALID_HANDLE_VALUE;
}

static int count_runs(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    char line[65536];
    int runs = 0;
    while (fgets(line, sizeof line, f))
        if (strcmp(line, "end\n") == 0) runs++;
    fclose(f);
    return runs;
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR tail, int show) {
    (void)inst;
    (void)prev;
    (void)tail;
    (void)show;
    char folder[MAX_PATH], path[MAX_PATH + 32], record[MAX_PATH + 32];
    DWORD n = GetModuleFileNameA(NULL, folder, MAX_PATH);
    while (n > 0 && folder[n - 1] != '\\') n--;
    folder[n] = '\0';

    snprintf(path, sizeof path, "%sfakejava.ctl", folder);
    FILE* f = fopen(path, "rb");
    if (f) {
        size_t got = fread(control, 1, sizeof control - 1, f);
        control[got] = '\0';
        fclose(f);
    }
    if (value_of("record"))
        copy_line(record, sizeof record, value_of("record"));
    else
        snprintf(record, sizeof record, "%sfakejava.rec", folder);

    int run = count_runs(record);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    f = fopen(record, "ab");
    if (f) {
        fprintf(f, "run\ncmdline=%s\ncwd=%s\nstdin=%d\nstdout=%d\nstderr=%d\nend\n", GetCommandLineA(), cwd,
                has_handle(STD_INPUT_HANDLE), has_handle(STD_OUTPUT_HANDLE), has_handle(STD_ERROR_HANDLE));
        fclose(f);
    }
    if (value_of("say")) {
        char text[4096];
        copy_line(text, sizeof text - 2, value_of("say"));
        strcat(text, "\r\n");
        DWORD written;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, NULL);
    }
    Sleep((DWORD)nth_number(value_of("sleep"), run, 0));
    f = fopen(record, "ab");
    if (f) {
        fputs("finished\n", f);
        fclose(f);
    }
    return (int)nth_number(value_of("exit"), run, 0);
}
