// The turn that those who replace one folder, or sweep beside it, take: a lock on the folder that
// holds it.
#pragma once

#include <filesystem>

namespace platform {

/// The turn to replace `folder` or to sweep beside it: a lock on the folder that holds it (and
/// the hidden folders beside it), which the system drops when the process ends, however it ends.
/// One process at a time has it, so that two folders are never put in one place at once.
class FolderTurn {
public:
    /// Takes the turn, waiting for whoever has it when `wait`; held() says whether it was had.
    FolderTurn(const std::filesystem::path& folder, bool wait);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    /// False when another process has the turn (not waited for), or the folder that holds
    /// `folder` cannot be read or locked; nobody can have the turn there then.
    bool held() const { return m_descriptor >= 0; }
    /// True when the turn was not had because another process has it.
    bool busy() const { return m_busy; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    int m_descriptor = -1;
    bool m_busy = false;
};

} // namespace platform
