// pixvat's manual page (roff, section 1), made from its help sections.
#pragma once

#include <iosfwd>

namespace pixvat {

/// Writes pixvat.1: a description, then the help sections -h0 to -h4 word for word (their tabs
/// laid out as a terminal shows them), then the exit status and examples.
void WriteManualPage(std::ostream& out);

} // namespace pixvat
