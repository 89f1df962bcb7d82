/* fakeinstaller.exe <runtime home> <milliseconds> [<position>]: stands in for
 * the Java runtime installer. Over the given time it registers a runtime of
 * version 1.8 at the home (in the 64-bit registry view) and then puts
 * <home>\bin\javaw.exe there, a copy of fakejava.exe from its own folder.
 * With a position, it finishes only once the bar of the launcher's progress
 * dialog has shown at least that position (however long the machine takes to
 * get there, at most a minute), and writes the last position it read to
 * fakeinstaller.bar beside itself. Exit code 0, or 1 when a step failed. */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int set_value(const char* key_path, const char* name, const char* value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, NULL, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return 0;
    LONG r = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

/* Waits until the progress bar shows at least the position; returns the last one read. */
static int wait_for_bar(int position) {
    int last = -1;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(1000)) {
        HWND dialog = FindWindowA("#32770", "Installing Java Runtime Environment");
        HWND bar = dialog ? FindWindowExA(dialog, NULL, "msctls_progress32", NULL) : NULL;
        DWORD_PTR pos = 0;
        if (bar && SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &pos)) last = (int)pos;
        if (last >= position) break;
    }
    return last;
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 1;
    const char* home = argv[1];
    DWORD total = (DWORD)strtoul(argv[2], NULL, 10);
    char self[MAX_PATH], source[MAX_PATH + 32], bin[MAX_PATH + 32], target[MAX_PATH + 32];

    Sleep(total / 2);
    if (!set_value("SOFTWARE\\JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8")) return 1;
    if (!set_value("SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8", "JavaHome", home)) return 1;

    Sleep(total / 2);
    int bar = argc == 4 ? wait_for_bar(atoi(argv[3])) : 0;
    DWORD n = GetModuleFileNameA(NULL, self, MAX_PATH);
    while (n > 0 && self[n - 1] != '\\') n--;
    self[n] = '\0';
    snprintf(source, sizeof source, "%sfakejava.exe", self);
    snprintf(bin, sizeof bin, "%s\\bin", home);
    snprintf(target, sizeof target, "%s\\javaw.exe", bin);
    if (argc == 4) {
        char record[MAX_PATH + 32];
        snprintf(record, sizeof record, "%sfakeinstaller.bar", self);
        FILE* f = fopen(record, "w");
        if (!f) return 1;
        fprintf(f, "%d\n", bar);
        fclose(f);
    }
    CreateDirectoryA(home, NULL);
    CreateDirectoryA(bin, NULL);
    return CopyFileA(source, target, FALSE) ? 0 : 1;
}
