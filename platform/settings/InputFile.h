// Opening the files a command reads: regular files only, opened without blocking and up to a
// size the format allows, and the check that an output does not name one of its inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

/// Opens an input for reading. The path must name a regular file once links are followed: it
/// is tested before opening (opening a FIFO waits for a writer, opening some devices acts) and
/// again on the descriptor, which is opened without blocking in case the name was swapped in
/// between; a folder, FIFO, socket or device is refused without reading from it. A file larger
/// than `maxBytes` is refused ("File too large"). Returns the descriptor (close-on-exec, in
/// blocking mode for reading) with the file's size in *size (when given), or -1 with the
/// reason (system error text) in *error (when given).
int openInputFile(const std::filesystem::path& path, std::uintmax_t* size,
                  std::string* error = nullptr, std::uintmax_t maxBytes = UINTMAX_MAX);

/// openInputFile as a stdio stream opened "rb"; null with the reason in *error (when given).
std::FILE* openInputStream(const std::filesystem::path& path, std::uintmax_t* size,
                           std::string* error = nullptr, std::uintmax_t maxBytes = UINTMAX_MAX);

/// How a file is locked: shared by any number of commands that only read it, or exclusive
/// for one command that reads it and then replaces it.
enum class LockMode { Shared, Exclusive };

/// An advisory lock (flock) on a file that a command reads and perhaps replaces, so that
/// commands that change it run one after another while readers share it. Holders in one process
/// share the lock of a file (a copy is one more holder), and it is let go when the last of them
/// releases it.
class InputLock {
public:
    /// True while a lock is held.
    bool held() const { return m_held != nullptr; }
    /// True while an exclusive lock is held.
    bool exclusive() const;
    /// A descriptor of the locked file open for reading, -1 when none is held.
    int fd() const;
    /// True when a lock is held and `path` names the locked file (once links are followed).
    bool locks(const std::filesystem::path& path) const;
    /// Lets go of this holder's share; the lock ends with the last holder.
    void release() { m_held.reset(); }

    struct Held;

private:
    friend int openLockedInputFile(const std::filesystem::path&, std::uintmax_t*, InputLock&,
                                   std::string*, std::uintmax_t, LockMode,
                                   const std::function<void()>&);
    std::shared_ptr<Held> m_held;
};

/// openInputFile, then the lock on the file into `lock`, waiting while another process holds
/// one that conflicts: `waiting` (when given) is called once as the wait begins, and the wait
/// polls the lock with the window's events running (Platform::pumpEvents), so a window can say
/// why it waits. A file replaced meanwhile keeps its old lock: once the lock is held, the path
/// is checked to still name the locked file, and otherwise the file it names now is opened and
/// locked in turn. The size is taken once the lock is held. An exclusive lock asked for a file
/// that this process holds shared is refused ("Resource deadlock avoided"): it would wait for
/// itself. On a file system without such locks the file is opened without one. -1 with the
/// reason as openInputFile, and `lock` then holds nothing.
int openLockedInputFile(const std::filesystem::path& path, std::uintmax_t* size, InputLock& lock,
                        std::string* error = nullptr, std::uintmax_t maxBytes = UINTMAX_MAX,
                        LockMode mode = LockMode::Exclusive,
                        const std::function<void()>& waiting = {});

/// Reads up to `size` bytes of an open input from its start into `bytes` (fewer when it ends
/// early); the descriptor stays open. False with the reason in *error (when given), and `bytes`
/// is then empty. Memory that cannot be had throws std::bad_alloc, for the caller to report.
bool readOpenInput(int fd, std::uintmax_t size, std::string& bytes, std::string* error = nullptr);

/// Reads the whole of an input file into `bytes`, opened by openInputFile. The size is taken
/// once when the file is opened and at most that many bytes are read (a file that grows
/// meanwhile is cut there, one that shrinks ends early), and a file larger than `maxBytes` is
/// refused before anything is allocated. Returns false with the reason in *error (when given),
/// and `bytes` is then empty.
bool readInputFile(const std::filesystem::path& path, std::string& bytes,
                   std::string* error = nullptr, std::uintmax_t maxBytes = UINTMAX_MAX);

/// True when a failure of openInputFile or readInputFile was the size bound: the file is
/// larger than the reader allows.
bool isTooLarge(const std::string& error);

/// True when `path` names a regular file once links are followed (without opening it).
bool isInputFile(const std::filesystem::path& path);

/// True when the two paths name one file: the same device and inode where both exist, else
/// the same path once made absolute and resolved as far as it exists. An output that names an
/// input is refused by every command that reads one file and writes another.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace platform
