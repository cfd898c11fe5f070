// The RhinoScript writer: the crowd quads of a RAV exported text as a command script that draws,
// names, textures and layers each quad as a face in the modeller.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stadium::RhinoScript {

/// The script for the lines of a RAV exported text (an empty first object, then four-vertex
/// quads with one texture entry each, as Quorl writes them with EXMODE 29 or 31), every line
/// ending in CR LF; texturePath is put before each texture file name as it is. nullopt, with
/// the 1-based number of the first line that does not follow that layout in badLine, when the
/// text cannot be converted.
std::optional<std::string> scriptFromRavText(const std::vector<std::string>& lines,
                                             std::string_view texturePath, std::size_t& badLine);

/// The corner text of one coordinate field: the value / 100 rounded to three decimals (halves
/// away from zero, on the decimal digits as written) in its shortest form: 1234.56 gives
/// "12.346", 50 ".5", -1000 "-10", and anything that rounds to zero "0".
std::string coordinateText(std::string_view field);

/// Reads the RAV exported text therav and writes the script for it to therhino. The input is
/// checked whole first: a file that cannot be read or does not follow the layout, a script
/// named as the input itself, or a script that cannot be written, is reported in a message
/// ("VORN Pitchwright", exclamation) naming the file, and returns false with therhino untouched.
bool makescript(const std::filesystem::path& therav, const std::filesystem::path& therhino,
                std::string_view thetexpath);

} // namespace stadium::RhinoScript
