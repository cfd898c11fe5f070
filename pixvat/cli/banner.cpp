// The banner line. Kept apart because it carries the build date and time: only this file
// changes from one build to the next.
#include "pixvat/cli/CommandLineSettings.h"

#include <ostream>

namespace pixvat {

void PrintBanner(std::ostream& out) {
    out << "\nPIXVAT 3.3\tby the Pitchwright toolset authors\t" << __DATE__ << ' ' << __TIME__
        << '\n';
    out.flush();
}

} // namespace pixvat
