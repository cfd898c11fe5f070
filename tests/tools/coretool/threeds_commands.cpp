// coretool subcommands (none yet).
#include "tests/tools/coretool/coretool.h"

namespace coretool {

std::vector<Command> threeDsCommands() {
    return {};
}

} // namespace coretool
