// Opening the files a command reads: regular files only, read whole without blocking, and the
// check that an output does not name one of its inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

/// Reads the whole of an input file into `bytes`. The path must name a regular file once links
/// are followed; a folder, FIFO, socket or device is refused without blocking and without
/// reading from it. The size is taken once when the file is opened and at most that many bytes
/// are read (a file that grows meanwhile is cut there, one that shrinks ends early), and a file
/// larger than `maxBytes` is refused before anything is allocated. Returns false with the
/// reason in *error (when given), and `bytes` is then empty.
bool readInputFile(const std::filesystem::path& path, std::string& bytes,
                   std::string* error = nullptr, std::uintmax_t maxBytes = UINTMAX_MAX);

/// True when `path` names a regular file once links are followed (without opening it).
bool isInputFile(const std::filesystem::path& path);

/// True when the two paths name one file: the same device and inode where both exist, else
/// the same path once made absolute and resolved as far as it exists. An output that names an
/// input is refused by every command that reads one file and writes another.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace platform
