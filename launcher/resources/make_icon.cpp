// make_icon <output .ico>: writes the launcher's icon (see icon_image.h).
#include <cstdio>

#include "icon_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon <output .ico>\n");
        return 2;
    }
    std::vector<uint8_t> icon = launcher::MakeLaunchIcon();
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(icon.data(), 1, icon.size(), f) != icon.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
