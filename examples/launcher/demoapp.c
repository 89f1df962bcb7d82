/* demoapp.exe: a small program that stands where the Java runtime would.
 * It prints what the launcher handed it (the launcher sends its standard
 * output to the log) and ends with exit code 0. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static void say(const char* text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, NULL);
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR tail, int show) {
    (void)inst;
    (void)prev;
    (void)tail;
    (void)show;
    char line[40000], cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    snprintf(line, sizeof line, "demoapp: started in %s with %d arguments:\r\n", cwd, __argc - 1);
    say(line);
    for (int i = 1; i < __argc; i++) {
        snprintf(line, sizeof line, "demoapp:   [%d] %s\r\n", i, __argv[i]);
        say(line);
    }
    say("demoapp: done, exit code 0\r\n");
    return 0;
}
