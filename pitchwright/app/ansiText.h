// Text between the model (Windows-1252 bytes as the files store them) and the windows
// (QString). Names and values only: file paths are UTF-8 and go through QString's own UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace pitchwright {

/// Model text (Windows-1252 bytes) as the windows show it (bytes below 32 as blanks).
QString fromAnsi(std::string_view text);
/// Text typed in a window as the model stores it (Windows-1252; characters it lacks become "?").
std::string toAnsi(const QString& text);

} // namespace pitchwright
