// Writes pixvat's manual page into the file named by its one argument; the build makes
// pixvat.1 with it.
#include "pixvat/cli/manual_page.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: pixvat_manpage FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    pixvat::WriteManualPage(out);
    out.close();
    if (!out) {
        std::fprintf(stderr, "pixvat_manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
