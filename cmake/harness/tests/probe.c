/* zvprobe.exe: a GUI program the harness tests drive.
 *   zvprobe.exe exit <n> <file>   adds its command line to <file> and exits with n
 *   zvprobe.exe box <caption> <text>     shows a message box with the error icon, exits 7
 *   zvprobe.exe plainbox <caption> <text> the same box with no icon */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR tail, int show) {
    (void)inst;
    (void)prev;
    (void)tail;
    (void)show;
    if (__argc == 4 && strcmp(__argv[1], "exit") == 0) {
        FILE* f = fopen(__argv[3], "ab");
        if (f) {
            fputs(GetCommandLineA(), f);
            fclose(f);
        }
        return (int)strtol(__argv[2], NULL, 10);
    }
    if (__argc == 4 && (strcmp(__argv[1], "box") == 0 || strcmp(__argv[1], "plainbox") == 0)) {
        MessageBoxA(NULL, __argv[3], __argv[2], MB_OK | (strcmp(__argv[1], "box") == 0 ? MB_ICONERROR : 0));
        return 7;
    }
    return 2;
}
