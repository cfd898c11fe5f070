// The code page of the text in the game's files (Windows-1252: each byte one character) and
// its conversion to and from the UTF-8 the windows and the file system use.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Text as the files store it (Windows-1252, each byte one character) as UTF-8. Lossless:
/// utf8ToAnsi gives the same bytes back (the five bytes the code page leaves undefined map to
/// the control characters of the same number, as Windows maps them).
std::string ansiToUtf8(std::string_view ansi);

/// UTF-8 text as Windows-1252 bytes, for writing into the files. A character the code page
/// lacks, or a malformed UTF-8 sequence, becomes '?'; *exact (when given) then turns false.
std::string utf8ToAnsi(std::string_view utf8, bool* exact = nullptr);

/// Text for display that may mix names from the files (Windows-1252) with file paths (UTF-8,
/// as the file system gives them), as messages do: every well-formed UTF-8 sequence of two or
/// more bytes stays as it is, every other byte is read as Windows-1252.
std::string displayToUtf8(std::string_view text);

/// Text as a window shows it: every byte below 32 becomes a blank (a tag of four 0 bytes
/// shows as four blanks, never as boxes), except CR and LF when lineBreaks is set. The text
/// stored stays as it is; this is the copy on the screen.
std::string shownBytes(std::string_view text, bool lineBreaks = false);

} // namespace platform
