// The turn to replace a folder: an flock on the folder that holds it.
#include "platform/folder/FolderTurn.h"

#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FolderTurn::FolderTurn(const std::filesystem::path& folder, bool wait) : m_folder(folder) {
    const auto parent = parentOf(folder);
    const int descriptor = ::open(parent.c_str(), kParentOpen);
    if (descriptor < 0)
        return;
    // A lock on the folder that holds them all: it works where the hidden folders come and go,
    // on FAT through FUSE too, and CLOEXEC keeps it from the programs a creation starts.
    if (lockFolder(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        m_busy = errno == EWOULDBLOCK;
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

FolderTurn::~FolderTurn() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace platform
