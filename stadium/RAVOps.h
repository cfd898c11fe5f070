// The RAV document (Quorl's exported text in memory, or quads from 3DS models), its text reader,
// the crowd corner order and row-height fixing, and the crowd, board and banner builders that
// turn a document's quads into parts of the project's model.
#pragma once

#include "stadium/EditorServices.h"
#include "stadium/OIFFile.h"
#include "stadium/Project.h"
#include "stadium/mdl3DS.h"
#include "stadium/myOps.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stadium {

/// One texture entry of an object: the texture's name (rowb, adba, hbna, ...) and its vertex
/// numbers (0-based into the object's vertices). textureIndex is the stadium importer's: 0 when
/// read.
struct RavOrder {
    std::string name;
    std::int16_t indexCount = 0;
    std::vector<std::int16_t> indices;
    std::int16_t textureIndex = 0;
    bool operator==(const RavOrder&) const = default;
};

/// One object: name, vertices (positions in game units, ARGB colour, u, v) and texture entries.
/// The counts equal the array sizes.
struct RavObject {
    std::string name;
    std::int16_t vertexCount = 0;
    std::int16_t textureCount = 0;
    std::vector<OIFVertex> vertices;
    std::vector<RavOrder> textures;
    bool operator==(const RavObject&) const = default;
};

/// A RAV exported text file in memory, or quads gathered for the crowd, board and banner
/// builders. exmode is the file's EXMODE value, kept and not interpreted.
struct RavDocument {
    std::int16_t exmode = 0;
    std::int16_t objectCount = 0;
    std::vector<RavObject> objects;
    bool operator==(const RavDocument&) const = default;
};

/// Which vertex of a four-vertex quad (0 to 3, as stored) is which corner of a crowd row: A
/// carries the largest u + v, B the largest v of the other three, C and D the last two with C
/// the smaller u.
struct CrowdCorners {
    int a = 0, b = 0, c = 0, d = 0;
    bool operator==(const CrowdCorners&) const = default;
};

/// The corner order of a quad from the texture coordinates of its four vertices. When C and D
/// have equal u, C is the lower-numbered one, except for (A, B) = (2, 3), (3, 2) and (3, 1),
/// where it is the higher-numbered one. nullopt when no vertex has a strictly largest u + v,
/// or no other vertex a strictly largest v.
std::optional<CrowdCorners> crowdCornerOrder(const std::array<double, 4>& u,
                                             const std::array<double, 4>& v);

namespace RAVOps {

/// A document holds at most this many objects (its counts are 16-bit).
constexpr std::size_t kMaxObjects = 32767;

/// The text read as a hexadecimal number, each character weighted by 16 to the power of its
/// place from the right: "A" to "F" count 10 to 15 (upper case only), a digit its value, any
/// other character 0. Places beyond the eighth fall outside the 32 bits.
std::uint32_t hexToLong(std::string_view text);
/// The number at the start of the text after the line's first "=" (blanks and tabs skipped;
/// 0 when there is none); the whole line is read when it has no "=".
double valueAfterEquals(std::string_view line);
/// The text after the line's first "=", unchanged; the whole line when it has no "=".
std::string textAfterEquals(std::string_view line);

/// A document read from lines, or the reason the lines are not a RAV text Pitchwright reads.
struct RavTextResult {
    std::optional<RavDocument> document;
    std::string error; // "Line 7: ..." when document is empty
};

/// Reads the lines of a RAV exported text in Quorl's layout (EXMODE 29 or 31), each value from
/// the line where the layout puts it; keys are not checked. Text that ends before its counts
/// are read, a vertex line of fewer than 6 items, a count that is negative or beyond 16 bits,
/// an ORDER line shorter than its count or a number beyond a float gives the error instead.
RavTextResult parseRavText(const std::vector<std::string>& lines);

/// Reads a RAV exported text file. A file that cannot be opened or read is reported in a
/// message box ("VORN Pitchwright") and gives nullopt.
std::optional<RavDocument> tryReadRavText(const std::filesystem::path& path);
/// tryReadRavText, with an empty document for a file that was refused.
RavDocument readRavText(const std::filesystem::path& path);

/// The object rebuilt as a crowd row (see crowdCornerOrder): A, B, C, D become vertices 0 to 3
/// with (u, v) = (0, 1), (span, 1), (span, 0), (0, 0), where span = row length / height / 4;
/// with crowdHeight > 0, C and D are first set crowdHeight above B and A. One draw of random
/// mirrors the texture half the time. Colours stay with the vertex numbers. An object whose
/// corners cannot be told apart comes back unchanged and draws nothing.
RavObject fixCrowdQuad(const RavObject& object, float crowdHeight = 0,
                       myOps::RandomSource& random = myOps::runRandomSource());
/// fixCrowdQuad on every object of exactly four vertices, in document order.
void fixRowHeights(RavDocument& document, float crowdHeight = 0,
                   myOps::RandomSource& random = myOps::runRandomSource());

/// The quad of an object: corners 0 to 3 are vertices 2, 1, 0, 3. The object has 4 vertices.
Quad quadFromObject(const RavObject& object);
/// Appends one object per quad (no name, the quad's corners as vertices 2, 1, 0, 3, one texture
/// entry of that name without indices) and returns the document. Quads beyond kMaxObjects
/// objects are not added.
RavDocument& addQuadsToRavDocument(const std::vector<Quad>& quads, std::string_view textureName,
                                   RavDocument& document);

/// What the quads of a 3DS model are imported as; it decides their texture names.
enum class QuadKind { Crowd, Board, Banner };

/// A document of one quad per mesh of exactly four vertices, in mesh order: corners 0 to 3 are
/// vertices 2, 1, 0, 3 in game axes and units, with (u, v) = (1, 0), (1, 1), (0, 1), (0, 0)
/// and colour 0. Crowd quads are named after their material's texture file and, with
/// crowdHeight > 0, have corners 0 and 3 crowdHeight above corners 1 and 2; boards are named
/// adba, adbb, adbc in turn; banners hbna, hfla, hbnb, hflb, hbnc, hflc in turn ("a" for the
/// away side in place of "h").
RavDocument ravDocumentFrom3DS(const mdl3DS::Model3DS& model, QuadKind kind, float crowdHeight = 0,
                               bool homeBanners = true);

/// The first object that has one texture entry (so the builders take it as a quad) but fewer
/// than four vertices, as the message that refuses the import; nullopt when there is none.
std::optional<std::string> quadObjectProblem(const RavDocument& document);

/// Crowds: quads textured "rowb" become the away crowd, all others the home crowd; with
/// fixRows the document's rows are fixed first (at crowdHeight). The home crowd's four parts
/// are appended before the away crowd's (makeCrowdParts). Refreshes nothing. A document with
/// a quad of fewer than four vertices is refused with a message and nothing is appended.
bool importRavCrowds(Project& project, RavDocument& document, bool fixRows, float crowdHeight = 0,
                     myOps::RandomSource& random = myOps::runRandomSource());
/// Advertising boards: each quad gets the next of three texture bands (0 to 0.33, to 0.66, to
/// 1) in the document, and the quads become parts "Part n [adba]", "[adbb]" and "[adbc]" (every
/// other name); then the views are refreshed. Refused like importRavCrowds.
bool importRavAdboards(Project& project, RavDocument& document, EditorServices& editor);
/// Banners and flags: each quad gets the whole texture in the document, and the quads become
/// up to six parts, banners ("bn" in characters 2 and 3) then flags, variants a, b, c, with the
/// side letter of the last quad's texture name; then the views are refreshed. Refused like
/// importRavCrowds.
bool importRavBanners(Project& project, RavDocument& document, EditorServices& editor);

} // namespace RAVOps
} // namespace stadium
