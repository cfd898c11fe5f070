// pixvat, the console image converter: everything happens in the driver.
#include "pixvat/cli/pixvat_main.h"

int main(int argc, char** argv) {
    return pixvat::PixvatMain(argc, argv);
}
