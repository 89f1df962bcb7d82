/* resprobe.exe <program> <report file>: loads a program as a data file (any
 * architecture) and reports its resources:
 *   version=<file version a.b.c.d> <product version a.b.c.d>
 *   FileDescription=<text>  InternalName=<text>
 *   icons=<width>x<height>x<bits> ...   (the first icon group, in its order)
 *   manifest=<text of manifest 1, on one line>
 * Exit code: 0 when the program was loaded, 1 otherwise. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#pragma pack(push, 2)
typedef struct {
    BYTE width, height, colors, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
} GroupEntry;
typedef struct {
    WORD reserved, type, count;
    GroupEntry entries[1];
} GroupDir;
#pragma pack(pop)

static LPSTR first_group;

static BOOL CALLBACK take_first(HMODULE m, LPCSTR type, LPSTR name, LONG_PTR p) {
    (void)m;
    (void)type;
    (void)p;
    first_group = name;
    return FALSE;
}

static void put_string(FILE* out, void* info, const char* name) {
    char query[128];
    char* value = NULL;
    UINT len = 0;
    snprintf(query, sizeof query, "\\StringFileInfo\\040904b0\\%s", name);
    if (VerQueryValueA(info, query, (void**)&value, &len) && value) fprintf(out, "%s=%s\n", name, value);
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    FILE* out = fopen(argv[2], "wb");
    if (!out) return 2;

    DWORD handle = 0, size = GetFileVersionInfoSizeA(argv[1], &handle);
    static char info[65536];
    if (size && size <= sizeof info && GetFileVersionInfoA(argv[1], 0, size, info)) {
        VS_FIXEDFILEINFO* fixed = NULL;
        UINT len = 0;
        if (VerQueryValueA(info, "\\", (void**)&fixed, &len) && fixed)
            fprintf(out, "version=%lu.%lu.%lu.%lu %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF,
                    fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xFFFF,
                    fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xFFFF);
        put_string(out, info, "FileDescription");
        put_string(out, info, "InternalName");
    }

    HMODULE m = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!m) {
        fclose(out);
        return 1;
    }
    EnumResourceNamesA(m, RT_GROUP_ICON, take_first, 0);
    HRSRC r = first_group ? FindResourceA(m, first_group, RT_GROUP_ICON) : NULL;
    if (r) {
        const GroupDir* dir = (const GroupDir*)LockResource(LoadResource(m, r));
        fputs("icons=", out);
        for (WORD i = 0; dir && i < dir->count; i++)
            fprintf(out, "%s%dx%dx%d", i ? " " : "", dir->entries[i].width ? dir->entries[i].width : 256,
                    dir->entries[i].height ? dir->entries[i].height : 256, dir->entries[i].bits);
        fputc('\n', out);
    }
    r = FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (r) {
        const char* text = (const char*)LockResource(LoadResource(m, r));
        DWORD len = SizeofResource(m, r);
        fputs("manifest=", out);
        for (DWORD i = 0; text && i < len; i++)
            if (text[i] != '\r' && text[i] != '\n') fputc(text[i], out);
        fputc('\n', out);
    }
    FreeLibrary(m);
    fclose(out);
    return 0;
}
