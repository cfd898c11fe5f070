// drovik: unpacks stadium archives and extracts textures into the current folder.
#include "standins/drovik/drovik.h"

#include <iostream>

int main(int argc, char** argv) {
    return drovik::run(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
}
