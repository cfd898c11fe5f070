// An open file descriptor owned by one object.
#include "platform/settings/Descriptor.h"

#include <unistd.h>

namespace platform {

bool Descriptor::close() {
    const bool ok = m_fd < 0 || ::close(m_fd) == 0;
    m_fd = -1;
    return ok;
}

} // namespace platform
