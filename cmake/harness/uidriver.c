/* uidriver.exe <record file> <count> <timeout ms>
 *
 * Waits for <count> message boxes (dialog windows of class "#32770") to appear
 * one after another, appends for each a record to the file, and presses its
 * default button. A record is these lines and a separator:
 *   caption=<window text>
 *   text=<message text>
 *   icon=<1 when an icon is shown, else 0>
 *   buttons=<button texts, separated by '|'>
 *   statics=<id>:<text> of the other static controls, separated by '|'
 *   rect=<left> <top> <right> <bottom> of the window, then the screen's width and height
 *   progress=<low>..<high>:<positions seen> (only for a dialog with a progress bar)
 *   first_read=<local time of the first position read, in milliseconds since
 *          midnight> (only with progress: compared with a time the program
 *          logged, it tells how far the bar can have moved before the driver
 *          first saw it)
 *   --
 * A dialog without buttons is not answered: the driver waits for it to close,
 * and with a progress bar it records every position the bar shows meanwhile.
 * Line breaks inside texts are written as the two characters "\n" (and "\r").
 * Each box must appear within the timeout. Exit code: 0 when every box was
 * seen and answered, 1 on a timeout, 2 on a usage or file error. */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_SEEN 64
#define MSGBOX_TEXT_ID 0xFFFF
#define MSGBOX_ICON_ID 0x0440

static HWND seen[MAX_SEEN];
static int seen_count;
static HWND found;

static int was_seen(HWND h) {
    for (int i = 0; i < seen_count; i++)
        if (seen[i] == h) return 1;
    return 0;
}

static BOOL CALLBACK find_box(HWND h, LPARAM unused) {
    (void)unused;
    char cls[64];
    if (!IsWindowVisible(h)) return TRUE;
    if (!GetClassNameA(h, cls, sizeof cls) || strcmp(cls, "#32770") != 0) return TRUE;
    if (was_seen(h)) return TRUE;
    found = h;
    return FALSE;
}

static void put_escaped(FILE* f, const char* s) {
    for (; *s; s++) {
        if (*s == '\n')
            fputs("\\n", f);
        else if (*s == '\r')
            fputs("\\r", f);
        else if (*s == '\\')
            fputs("\\\\", f);
        else
            fputc(*s, f);
    }
}

struct buttons {
    FILE* f;
    int n;
    HWND first;
};

struct statics {
    FILE* f;
    int n;
};

static BOOL CALLBACK list_static(HWND h, LPARAM p) {
    struct statics* st = (struct statics*)p;
    char cls[64], text[1024];
    int id = GetDlgCtrlID(h);
    if (!GetClassNameA(h, cls, sizeof cls) || _stricmp(cls, "Static") != 0) return TRUE;
    if (id == MSGBOX_TEXT_ID || id == MSGBOX_ICON_ID) return TRUE;
    GetWindowTextA(h, text, sizeof text);
    if (st->n++) fputc('|', st->f);
    fprintf(st->f, "%d:", id);
    put_escaped(st->f, text);
    return TRUE;
}

static BOOL CALLBACK list_button(HWND h, LPARAM p) {
    struct buttons* b = (struct buttons*)p;
    char cls[64], text[256];
    if (!GetClassNameA(h, cls, sizeof cls) || _stricmp(cls, "Button") != 0) return TRUE;
    if (!IsWindowVisible(h)) return TRUE;
    GetWindowTextA(h, text, sizeof text);
    if (b->n++) fputc('|', b->f);
    put_escaped(b->f, text);
    if (!b->first) b->first = h;
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: uidriver <record file> <count> <timeout ms>\n");
        return 2;
    }
    int count = atoi(argv[2]);
    DWORD timeout = (DWORD)strtoul(argv[3], NULL, 10);
    for (int i = 0; i < count; i++) {
        DWORD start = GetTickCount();
        found = NULL;
        while (!found) {
            EnumWindows(find_box, 0);
            if (found) break;
            if (GetTickCount() - start > timeout) {
                fprintf(stderr, "uidriver: box %d of %d did not appear\n", i + 1, count);
                return 1;
            }
            Sleep(50);
        }
        HWND box = found;
        if (seen_count < MAX_SEEN) seen[seen_count++] = box;
        Sleep(100); /* let the box finish laying out its controls */

        FILE* f = fopen(argv[1], "ab");
        if (!f) return 2;
        static char text[65536];
        GetWindowTextA(box, text, sizeof text);
        fputs("caption=", f);
        put_escaped(f, text);
        fputc('\n', f);
        text[0] = '\0';
        GetDlgItemTextA(box, MSGBOX_TEXT_ID, text, sizeof text);
        fputs("text=", f);
        put_escaped(f, text);
        fputc('\n', f);
        HWND icon = GetDlgItem(box, MSGBOX_ICON_ID);
        int has_icon = icon && IsWindowVisible(icon) && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
        fprintf(f, "icon=%d\n", has_icon);
        struct buttons b = {f, 0, NULL};
        fputs("buttons=", f);
        EnumChildWindows(box, list_button, (LPARAM)&b);
        fputc('\n', f);
        struct statics st = {f, 0};
        fputs("statics=", f);
        EnumChildWindows(box, list_static, (LPARAM)&st);
        fputc('\n', f);
        RECT r;
        GetWindowRect(box, &r);
        fprintf(f, "rect=%ld %ld %ld %ld %d %d\n", r.left, r.top, r.right, r.bottom, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN));
        HWND bar = FindWindowExA(box, NULL, "msctls_progress32", NULL);
        if (!b.first) {
            /* Nothing to press: watch the dialog until it closes. */
            int low = 0, high = 0, last = -1;
            long first_read = 0;
            if (bar) {
                low = (int)SendMessageA(bar, PBM_GETRANGE, TRUE, 0);
                high = (int)SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
                fprintf(f, "progress=%d..%d:", low, high);
            }
            start = GetTickCount();
            while (IsWindow(box) && GetTickCount() - start <= timeout) {
                DWORD_PTR pos = 0;
                /* A bar that went away while it was read answers nothing worth keeping. */
                if (bar && SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &pos) && IsWindow(bar)) {
                    if (last < 0) {
                        SYSTEMTIME t;
                        GetLocalTime(&t);
                        first_read = ((t.wHour * 60L + t.wMinute) * 60L + t.wSecond) * 1000L + t.wMilliseconds;
                    }
                    if ((int)pos != last) fprintf(f, last < 0 ? "%d" : " %d", (int)pos);
                    last = (int)pos;
                }
                /* Reading the bar sends the dialog's thread a message, which ends a
                 * message wait early: read less often than a progress tick of 500 ms
                 * so that the ticks still come. */
                Sleep(bar ? 700 : 50);
            }
            if (bar) fprintf(f, "\nfirst_read=%ld\n", first_read);
            fputs("--\n", f);
            fclose(f);
            if (IsWindow(box)) {
                fprintf(stderr, "uidriver: dialog %d of %d did not close\n", i + 1, count);
                return 1;
            }
            continue;
        }
        fputs("--\n", f);
        fclose(f);

        /* Press the default button (the first one when the box names none). */
        LRESULT def = SendMessageA(box, DM_GETDEFID, 0, 0);
        int id = (HIWORD(def) == DC_HASDEFID) ? LOWORD(def) : (b.first ? GetDlgCtrlID(b.first) : IDOK);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
        start = GetTickCount();
        while (IsWindow(box) && GetTickCount() - start <= timeout) Sleep(50);
    }
    return 0;
}
