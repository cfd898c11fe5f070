// What the OIF Editor shows and stores, without its window: the tag list, the vertex and index
// lines, the brightness, box values, renaming, tags, predefined points, Delete and Export.
#pragma once

#include "stadium/Project.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright::OIFEditorOps {

/// The 39 tags of the editors' tag lists: the 35 slot tags in slot order, then alga, algb,
/// hlga and hlgb, which have no slot.
const std::vector<std::string>& editorTags();

/// A vertex list line: "x, y, z" in the float text form.
std::string vertexLine(const stadium::OIFVertex& vertex);
/// An index list line: "n: x, y, z" of vertex n of the part, or "n: (no vertex)" when the
/// index names no vertex of the part.
std::string indexLine(const stadium::OIFPart& part, std::int16_t index);

/// The brightness byte of a vertex colour: colour / 256 rounded half to even, modulo 256
/// (FFD0D0DA gives 209, FFFFFFFF gives 0).
int brightnessByte(std::uint32_t colour);
/// The percentage label for the brightness box's text: its value / 255 x 100 rounded to two
/// decimals (halves to even) in the shortest form, then "%" (209 gives "81.96%").
std::string percentText(std::string_view brightnessBoxText);

/// A vertex or UV box's text as the stored 32-bit float: the number at the text's start,
/// clamped to +-3.402823E+38 so that a huge number never becomes an infinity.
float boxValue(std::string_view text);

/// Renames a part: the text without leading and trailing blanks into the 28-character field.
/// Returns the trimmed text (the list entry's new text, whole).
std::string renamePart(stadium::OIFPart& part, std::string_view text);
/// The tag box's text into the part's 4-character tag: its first 4 characters as typed.
void setPartTag(stadium::OIFPart& part, std::string_view tagBoxText);

/// The slot whose name equals the text, case-insensitively and with the text's leading and
/// trailing blanks removed; the first match; nullopt when none.
std::optional<std::size_t> findSlotByTag(const stadium::Project& project,
                                         std::string_view tagBoxText);
/// The names of the predefined points the editor lists for a tag box text (empty when no
/// slot matches).
std::vector<std::string> predefinedPointNames(const stadium::Project& project,
                                              std::string_view tagBoxText);
/// The slot a predefined point is copied from: the last entry of the tag list equal to the
/// text exactly (case and blanks count); nullopt when none equals it or it has no slot.
std::optional<std::size_t> copySlotForTag(const stadium::Project& project,
                                          std::string_view tagBoxText);

/// The position in the tag list of the tag a Texture Manager caption names: the text after its
/// last "] - " ("Texture Manager - [name] - tag"), found as the predefined points' slot is
/// (case-insensitively, without leading and trailing blanks); 0, the first tag, when the
/// caption names none of the list.
std::size_t managerCaptionTag(std::string_view caption);

/// Deletes part i: the later parts move down one place and the part count drops by one; a
/// position outside the model changes nothing. False when nothing was deleted.
bool deletePart(stadium::OIFFile& model, std::size_t i);
/// A copy of the model holding part i alone, with the model's header and trailing bytes.
stadium::OIFFile singlePartModel(const stadium::OIFFile& model, std::size_t i);
/// Writes part i alone as an OIF file (written beside the target and renamed when complete);
/// false when the file could not be written.
bool exportPart(const stadium::OIFFile& model, std::size_t i, const std::filesystem::path& target);

/// The replace question of Export: name + " already exists.   " CR LF "Do you want to
/// replace it?   ".
std::string replaceQuestion(std::string_view name);

} // namespace pitchwright::OIFEditorOps
