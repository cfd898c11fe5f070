// What the about box and the texture name dialog do without their windows: finding the system
// information program, and copying a preview texture into the working folder; and where the
// file dialogs that the windows start in the program folder start.
#pragma once

#include "pitchwright/model/menuOps.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pitchwright::dialogOps {

/// The system information program to start: the registry stand-in's
/// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSINFO\PATH as it is; else the folder of
/// ...\Shared Tools Location\MSINFO followed by MSINFO32.EXE when that file exists; else the
/// command of config.ini [Programs] "msinfo32"; nullopt when none is known.
std::optional<menuOps::ProgramStart> systemInfoStart();

/// Copies the picture file byte for byte to home/temp/NAME.png (the folder created when
/// missing, an existing file replaced). Empty text when done, else the message to show:
/// "Enter a texture name." for an empty name, "A texture name cannot contain / or \." for a
/// name holding a folder separator, "Cannot copy the picture FROM onto itself." when the picture
/// is that file already, "Cannot copy the picture FROM: there is no program folder of the
/// user's own (...)." for an empty home, or why the copy failed.
std::string copyPreviewTexture(const std::filesystem::path& home, const std::filesystem::path& from,
                               std::string_view name);

/// The folder that the file dialogs of the program folder (the importer's atlas, the RhinoScript
/// writer's files, the preview texture) start in: the program folder of a build tree or the
/// one PITCHWRIGHT_HOME names, but the user's home where the program folder is the data folder
/// of an installed copy's user (~/.local/share/Pitchwright), which holds settings and working
/// files, never the user's own.
std::filesystem::path userFilesFolder();

/// The message of a missing texture name, which keeps the dialog open.
inline constexpr std::string_view kEnterName = "Enter a texture name.";
/// The message of a name holding "/" or "\", which keeps the dialog open.
inline constexpr std::string_view kBadName = "A texture name cannot contain / or \\.";

} // namespace pitchwright::dialogOps
