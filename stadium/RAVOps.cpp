// RAV exported text reader, crowd corner order, row-height fixing and the quad builders.
#include "stadium/RAVOps.h"

#include "platform/Platform.h"
#include "stadium/CrowdModule.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFOps.h"
#include "stadium/axisMap.h"
#include "stadium/fileOps.h"
#include "stadium/usedCount.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace stadium {

// Finds which vertex plays each crowd corner. A is the vertex with the strictly largest u + v. B
// is the remaining vertex with the strictly largest v. C is the one of the last two with the
// smaller u, and D is the other. If two vertices share the top value at either step, there is no
// order and nullopt comes back. Example: u = {0, 1, 1, 0} and v = {0, 0, 1, 1} give sums 0, 1, 2,
// 1, so A = 2. Among 0, 1 and 3, v is largest at 3, so B = 3. Vertex 0 has the smaller u, so the
// result is {2, 3, 0, 1}.
std::optional<CrowdCorners> crowdCornerOrder(const std::array<double, 4>& u,
                                             const std::array<double, 4>& v) {
    // The index among candidates whose value beats every other candidate's strictly.
    const auto strictlyLargest = [](const auto& value, std::initializer_list<int> candidates) {
        // Each candidate is tested against all the others, and the first one that beats every
        // other is returned. When the top value is shared, no candidate beats all, so the lambda
        // gives -1.
        for (const int k : candidates) {
            bool beatsAll = true;
            for (const int other : candidates)
                beatsAll = beatsAll && (other == k || value(k) > value(other));
            if (beatsAll)
                return k;
        }
        return -1;
    };
    const auto sum = [&](int k) {
        return u[static_cast<std::size_t>(k)] + v[static_cast<std::size_t>(k)];
    };
    const int a = strictlyLargest(sum, {0, 1, 2, 3});
    if (a < 0)
        return std::nullopt;
    int rest[3];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (k != a)
            rest[n++] = k;
    }
    const auto vOf = [&](int k) { return v[static_cast<std::size_t>(k)]; };
    const int b = strictlyLargest(vOf, {rest[0], rest[1], rest[2]});
    if (b < 0)
        return std::nullopt;
    // The rest array is filled in ascending vertex order, so p is always the lower-numbered of the
    // two vertices left once B is removed.
    int p = -1, q = -1; // the last two, p before q
    for (const int k : rest) {
        if (k == b)
            continue;
        (p < 0 ? p : q) = k;
    }
    const double up = u[static_cast<std::size_t>(p)], uq = u[static_cast<std::size_t>(q)];
    // The usual case: C is the corner with the smaller u. Only equal u values reach the fixed rule
    // below.
    bool cIsP = up < uq;
    if (!(up < uq) && !(uq < up)) {
        // Equal u: the lower-numbered vertex is C, except for these three (A, B) pairs, which
        // the stored crowd files depend on.
        const bool swapped = (a == 2 && b == 3) || (a == 3 && b == 2) || (a == 3 && b == 1);
        cIsP = !swapped;
    }
    return CrowdCorners{a, b, cIsP ? p : q, cIsP ? q : p};
}

namespace RAVOps {

namespace {

// Title shown on every message box this file opens.
constexpr const char* kTitle = "VORN Pitchwright";

std::size_t objectsUsed(const RavDocument& document) {
    return usedCount(document.objectCount, document.objects.size());
}

std::size_t verticesUsed(const RavObject& object) {
    return usedCount(object.vertexCount, object.vertices.size());
}

// Every builder takes an object with exactly one texture entry as a quad.
bool isQuadObject(const RavObject& object) {
    return usedCount(object.textureCount, object.textures.size()) == 1;
}

// The text in double quotes, without the blanks and tabs around it.
std::string inQuotes(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    // When the text is empty or all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0,
    // so the result is an empty pair of quotes.
    text = text.substr(0, text.find_last_not_of(" \t") + 1);
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

// Reads the lines in Quorl's layout, keeping the line it is at for the messages.
class TextReader {
public:
    // Keeps only a reference to the lines, so the vector must outlive the reader. parseRavText
    // keeps both in one scope.
    explicit TextReader(const std::vector<std::string>& lines) : m_lines(lines) {}

    std::optional<RavDocument> read() {
        RavDocument document;
        // EXMODE alone may be negative; every count uses the default lower limit of 0.
        const auto exmode = number16(0, "the EXMODE line", "a number from -32768 to 32767", -32768);
        if (!exmode)
            return std::nullopt;
        const auto objects = number16(1, "the OBJECTS line", "an object count from 0 to 32767");
        if (!objects)
            return std::nullopt;
        document.exmode = *exmode;
        document.objectCount = *objects;
        std::size_t cursor = 2;
        // The counter is 16-bit, but objectCount is at most 32767, so the loop ends before the
        // counter could overflow.
        for (std::int16_t i = 0; i < document.objectCount; ++i) {
            RavObject object;
            if (!readObject(i, cursor, object))
                return std::nullopt;
            document.objects.push_back(std::move(object));
        }
        return document;
    }

    const std::string& error() const { return m_error; }

private:
    static std::string objectText(int object) { return "object " + std::to_string(object); }
    static std::string entryText(int entry, int object) {
        return "texture entry " + std::to_string(entry) + " of " + objectText(object);
    }

    // The line at the index, or the message that the file ended before it.
    const std::string* line(std::size_t index, const std::string& what) {
        if (index < m_lines.size())
            return &m_lines[index];
        m_error =
            "The file ends after line " + std::to_string(m_lines.size()) + ", before " + what + ".";
        return nullptr;
    }

    // Messages number lines from 1, while the reader indexes them from 0.
    void lineError(std::size_t index, const std::string& text) {
        m_error = "Line " + std::to_string(index + 1) + ": " + text + ".";
    }

    // The number after "=" rounded half to even, within [low, 32767].
    std::optional<std::int16_t> number16(std::size_t index, const std::string& what,
                                         const std::string& expected, int low = 0) {
        const std::string* text = line(index, what);
        if (!text)
            return std::nullopt;
        const auto value = NumberOps::toInteger(valueAfterEquals(*text));
        // The message quotes the raw text after "=" rather than the converted number, so the user
        // sees what the file holds.
        if (!value || *value < low) {
            lineError(index, inQuotes(textAfterEquals(*text)) + " is not " + expected);
            return std::nullopt;
        }
        return value;
    }

    std::optional<std::int16_t> count(std::size_t index, const std::string& what) {
        return number16(index, what, "a count from 0 to 32767");
    }

    bool readObject(int i, std::size_t& cursor, RavObject& object) {
        // The object's header line ("Object n:") carries nothing the reader needs.
        const std::string* name = line(cursor + 1, "the NAME line of " + objectText(i));
        if (!name)
            return false;
        object.name = textAfterEquals(*name);
        const auto vertexCount = count(cursor + 2, "the VERTEXES line of " + objectText(i));
        if (!vertexCount)
            return false;
        object.vertexCount = *vertexCount;
        cursor += 3;
        for (int k = 0; k < object.vertexCount; ++k, ++cursor) {
            OIFVertex vertex;
            if (!readVertex(cursor, "vertex " + std::to_string(k) + " of " + objectText(i), vertex))
                return false;
            object.vertices.push_back(vertex);
        }
        const auto textureCount = count(cursor, "the TEXTURES line of " + objectText(i));
        if (!textureCount)
            return false;
        object.textureCount = *textureCount;
        ++cursor;
        for (int t = 0; t < object.textureCount; ++t, cursor += 3) {
            RavOrder entry;
            if (!readEntry(cursor, entryText(t, i), entry))
                return false;
            object.textures.push_back(std::move(entry));
        }
        return true;
    }

    // x, y, z, u, v and the colour's six hexadecimal digits, comma-separated.
    bool readVertex(std::size_t index, const std::string& what, OIFVertex& vertex) {
        const std::string* text = line(index, what);
        if (!text)
            return false;
        const myOps::SplitItems items = myOps::splitString(*text, ',');
        // Six items are required, with x to v taken from positions 1 to 5 and the colour from
        // position 6. Any further items are ignored.
        if (items.count() < 6) {
            lineError(index, "a vertex line needs 6 items (x, y, z, u, v, colour), this one has " +
                                 std::to_string(items.count()));
            return false;
        }
        float values[5];
        for (std::size_t k = 0; k < 5; ++k) {
            const double value = NumberOps::numberFromText(items.item(k + 1));
            // Written as a negated comparison so that NaN, which fails every comparison, is
            // refused along with infinities and values beyond float range.
            if (!(std::fabs(value) <= FLT_MAX)) {
                lineError(index, inQuotes(items.item(k + 1)) + " does not fit a 32-bit float");
                return false;
            }
            values[k] = static_cast<float>(value);
        }
        vertex.x = values[0];
        vertex.y = values[1];
        vertex.z = values[2];
        vertex.u = values[3];
        vertex.v = values[4];
        // Red, green and blue below a full alpha byte; longer colour texts keep their last six
        // digits.
        vertex.colour = 0xFF000000u | (hexToLong(items.item(6)) & 0x00FFFFFFu);
        return true;
    }

    // An entry is three lines: NAME, ORDERCOUNT and ORDER. The ORDER line must exist even when the
    // count is 0. Only the first ORDERCOUNT items are converted; any beyond are ignored.
    bool readEntry(std::size_t cursor, const std::string& what, RavOrder& entry) {
        const std::string* name = line(cursor, "the NAME line of " + what);
        if (!name)
            return false;
        entry.name = textAfterEquals(*name);
        const auto indexCount = count(cursor + 1, "the ORDERCOUNT line of " + what);
        if (!indexCount)
            return false;
        entry.indexCount = *indexCount;
        const std::string* order = line(cursor + 2, "the ORDER line of " + what);
        if (!order)
            return false;
        if (entry.indexCount == 0)
            return true;
        const myOps::SplitItems items = myOps::splitString(textAfterEquals(*order), ',');
        if (items.count() < static_cast<std::size_t>(entry.indexCount)) {
            lineError(cursor + 2, "the ORDER list holds " + std::to_string(items.count()) +
                                      " indices where ORDERCOUNT gives " +
                                      std::to_string(entry.indexCount));
            return false;
        }
        entry.indices.reserve(static_cast<std::size_t>(entry.indexCount));
        for (std::size_t m = 1; m <= static_cast<std::size_t>(entry.indexCount); ++m) {
            const auto index = NumberOps::toInteger(NumberOps::numberFromText(items.item(m)));
            if (!index) {
                lineError(cursor + 2,
                          inQuotes(items.item(m)) + " is not a vertex number from -32768 to 32767");
                return false;
            }
            entry.indices.push_back(*index);
        }
        return true;
    }

    const std::vector<std::string>& m_lines;
    std::string m_error;
};

// Every refusal in this file goes through this one exclamation box with a single OK button.
void refuse(const std::string& text) {
    platform::current().messageBox(kTitle, text, platform::Icon::Exclamation,
                                   platform::Buttons::Ok);
}

// Refuses a document with a quad the builders cannot read, before anything changes.
bool quadsReadable(const RavDocument& document) {
    // The check runs before any import touches the document or the project, so a refused import
    // changes nothing.
    if (const auto problem = quadObjectProblem(document)) {
        refuse(*problem);
        return false;
    }
    return true;
}

// Writes u and v of the first four vertices in order. The importers call it only on quad objects,
// after quadsReadable has confirmed those objects have four vertices.
void setTextureCoordinates(RavObject& object, const std::array<std::pair<float, float>, 4>& uv) {
    for (std::size_t k = 0; k < 4; ++k) {
        object.vertices[k].u = uv[k].first;
        object.vertices[k].v = uv[k].second;
    }
}

// Appends a group's quads as parts "Part n [tag]". A part holds at most 8,192 quads (32,768
// vertices, the reach of its 16-bit indices); more go on in a further part with the same tag.
void appendGroup(OIFFile& model, const FixedText<4>& tag, const std::vector<Quad>& quads) {
    // Example: 10,000 quads give a part of 8,192 and one of 1,808. An empty group makes no part,
    // because the loop does not run.
    constexpr std::size_t kQuadsPerPart = OIFOps::kMaxPartVertices / 4;
    for (std::size_t start = 0; start < quads.size(); start += kQuadsPerPart) {
        const std::size_t n = std::min(kQuadsPerPart, quads.size() - start);
        PolygonPart polygon;
        polygon.tag = tag;
        polygon.quads.assign(quads.begin() + static_cast<std::ptrdiff_t>(start),
                             quads.begin() + static_cast<std::ptrdiff_t>(start + n));
        // n is never more than kQuadsPerPart, so the 16-bit count holds it.
        polygon.quadCount = static_cast<std::int16_t>(n);
        OIFPart part = OIFOps::quadsToOifPart(polygon);
        // The number is the model's part count before this part is appended. A model with 5 parts
        // therefore names its next one "Part 5 [adba]".
        part.name =
            "Part " + std::to_string(model.header.partCount) + " [" + std::string(tag.view()) + "]";
        OIFOps::appendOifPart(part, model);
    }
}

} // namespace

// Reads from the last character backwards, with each place worth 16 times the one after it. Only
// 0-9 and uppercase A-F add value; any other character, lowercase included, counts as 0 but still
// takes a place. Example: "1F" gives 15 + 1 × 16 = 31.
std::uint32_t hexToLong(std::string_view text) {
    std::uint32_t value = 0;
    std::uint32_t weight = 1;
    for (std::size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        value += digit * weight;
        weight *= 16; // past the eighth place the weight leaves the 32 bits and becomes 0
    }
    return value;
}

double valueAfterEquals(std::string_view line) {
    return NumberOps::numberFromText(textAfterEquals(line));
}

// Splits at the first "=" only, so "a=b=c" gives "b=c". A line without "=" is returned whole.
// Blanks are not trimmed.
std::string textAfterEquals(std::string_view line) {
    const std::size_t equals = line.find('=');
    return std::string(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

// The reader's error is copied only when no document came back, so a result holds either a
// document or a message.
RavTextResult parseRavText(const std::vector<std::string>& lines) {
    TextReader reader(lines);
    RavTextResult result;
    result.document = reader.read();
    if (!result.document)
        result.error = reader.error();
    return result;
}

// An unreadable file and an unparsable one both show a message and return nullopt. tooLarge only
// chooses which message the unreadable case shows.
std::optional<RavDocument> tryReadRavText(const std::filesystem::path& path) {
    bool tooLarge = false;
    const auto lines = fileOps::readTextLines(path, &tooLarge);
    if (!lines) {
        refuse((tooLarge ? "The RAV text file is too large\r\n"
                         : "Cannot open the RAV text file\r\n") +
               path.string());
        return std::nullopt;
    }
    RavTextResult result = parseRavText(*lines);
    if (!result.document)
        refuse("Invalid RAV text file!\r\n\r\n" + path.string() + "\r\n" + result.error);
    return std::move(result.document);
}

// Any failure has already shown its message, and the caller receives an empty default document.
RavDocument readRavText(const std::filesystem::path& path) {
    return tryReadRavText(path).value_or(RavDocument{});
}

// An object with fewer than four vertices, or whose corners have no order, comes back unchanged.
// Otherwise the corners A, B, C and D are written into vertex slots 0 to 3 with fresh u and v.
RavObject fixCrowdQuad(const RavObject& object, float crowdHeight, myOps::RandomSource& random) {
    if (object.vertices.size() < 4)
        return object;
    std::array<double, 4> u{}, v{};
    for (std::size_t k = 0; k < 4; ++k) {
        u[k] = object.vertices[k].u;
        v[k] = object.vertices[k].v;
    }
    const auto order = crowdCornerOrder(u, v);
    if (!order)
        return object;
    const auto corner = [&](int k) { return object.vertices[static_cast<std::size_t>(k)]; };
    const OIFVertex a = corner(order->a), b = corner(order->b);
    OIFVertex c = corner(order->c), d = corner(order->d);
    // A height of 0 or less keeps the stored heights of C and D.
    if (crowdHeight > 0) {
        c.y = b.y + crowdHeight;
        d.y = a.y + crowdHeight;
    }

    // One copy of the texture covers a piece of row four times as long as the row is high.
    const double dx = (static_cast<double>(a.x) - b.x) / 100;
    const double dz = (static_cast<double>(a.z) - b.z) / 100;
    const double length = std::sqrt(dx * dx + dz * dz);
    const double height = (static_cast<double>(d.y) - b.y) / 100;
    // A zero height would divide by zero, so span falls back to 0.
    const float span = height == 0 ? 0.0f : static_cast<float>(length / height / 4);

    RavObject fixed = object;
    const OIFVertex* from[4] = {&a, &b, &c, &d};
    const std::pair<float, float> uv[4] = {{0.0f, 1.0f}, {span, 1.0f}, {span, 0.0f}, {0.0f, 0.0f}};
    for (std::size_t k = 0; k < 4; ++k) {
        OIFVertex& out = fixed.vertices[k]; // keeps its own colour
        out.x = from[k]->x;
        out.y = from[k]->y;
        out.z = from[k]->z;
        out.u = uv[k].first;
        out.v = uv[k].second;
    }
    if (myOps::randomBetween(0, 1, true, random) == 0) {
        // Mirror the texture along the row on about half of the quads.
        auto swapUv = [&](std::size_t i, std::size_t j) {
            std::swap(fixed.vertices[i].u, fixed.vertices[j].u);
            std::swap(fixed.vertices[i].v, fixed.vertices[j].v);
        };
        // The paired vertices share v (1 and 1, then 0 and 0), so only u trades places: A takes
        // span and B takes 0.
        swapUv(0, 1);
        swapUv(2, 3);
    }
    return fixed;
}

// Only objects that declare exactly four vertices are reshaped, whatever their texture entries
// say.
void fixRowHeights(RavDocument& document, float crowdHeight, myOps::RandomSource& random) {
    const std::size_t n = objectsUsed(document);
    for (std::size_t i = 0; i < n; ++i) {
        RavObject& object = document.objects[i];
        if (object.vertexCount == 4)
            object = fixCrowdQuad(object, crowdHeight, random);
    }
}

// Corners come from vertices 2, 1, 0 and 3 in that order; the object must have four vertices.
Quad quadFromObject(const RavObject& object) {
    Quad quad;
    quad.corner[0] = object.vertices[2];
    quad.corner[1] = object.vertices[1];
    quad.corner[2] = object.vertices[0];
    quad.corner[3] = object.vertices[3];
    return quad;
}

RavDocument& addQuadsToRavDocument(const std::vector<Quad>& quads, std::string_view textureName,
                                   RavDocument& document) {
    // Drops objects beyond the used count first, so that objectCount and the vector agree after
    // the append.
    document.objects.resize(objectsUsed(document));
    for (const Quad& quad : quads) {
        // Quads beyond kMaxObjects are left out without a message.
        if (document.objects.size() >= kMaxObjects)
            break;
        RavObject object;
        object.vertexCount = 4;
        // The first and third corners trade places, as quadFromObject trades them back.
        object.vertices = {quad.corner[2], quad.corner[1], quad.corner[0], quad.corner[3]};
        object.textureCount = 1;
        RavOrder entry;
        entry.name = std::string(textureName);
        object.textures.push_back(std::move(entry));
        document.objects.push_back(std::move(object));
    }
    document.objectCount = static_cast<std::int16_t>(document.objects.size());
    return document;
}

// Turns each four-vertex mesh into one single-entry quad object. Meshes of any other size are
// skipped and do not advance made, so the name cycles count quads only. Corners come from mesh
// vertices 2, 1, 0 and 3, each converted by gamePointFrom3ds, with a fixed full-texture u and v.
RavDocument ravDocumentFrom3DS(const mdl3DS::Model3DS& model, QuadKind kind, float crowdHeight,
                               bool homeBanners) {
    RavDocument document;
    const std::size_t meshes = usedCount(model.meshCount, model.meshes.size());
    std::size_t made = 0;
    for (std::size_t m = 0; m < meshes; ++m) {
        const mdl3DS::Mesh3DS& mesh = model.meshes[m];
        if (mesh.vertexCount != 4 || mesh.vertices.size() < 4)
            continue;
        Quad quad;
        const std::size_t from[4] = {2, 1, 0, 3};
        const float u[4] = {1, 1, 0, 0}, v[4] = {0, 1, 1, 0};
        for (std::size_t k = 0; k < 4; ++k) {
            const mdl3DS::Vertex3DS& p = mesh.vertices[from[k]];
            const GamePoint g = gamePointFrom3ds(p.x, p.y, p.z);
            quad.corner[k] = OIFVertex{g.x, g.y, g.z, 0, u[k], v[k]};
        }
        std::string name;
        switch (kind) {
        case QuadKind::Crowd:
            name = mdl3DS::materialTextureFile(model, mesh.materialName);
            if (crowdHeight > 0) {
                // Corner 0 is raised above corner 1, and corner 3 above corner 2, by the crowd
                // height.
                quad.corner[0].y = quad.corner[1].y + crowdHeight;
                quad.corner[3].y = quad.corner[2].y + crowdHeight;
            }
            break;
        case QuadKind::Board:
            // Boards cycle through adba, adbb and adbc.
            name = std::string("adb") + static_cast<char>('a' + made % 3);
            break;
        case QuadKind::Banner: {
            // Turns 0 to 5 give bna, fla, bnb, flb, bnc and flc behind h or a. Example: turn 3
            // gives "fl" and 'b', so "hflb" for home banners.
            const std::size_t turn = made % 6;
            name = std::string(homeBanners ? "h" : "a") + (turn % 2 == 0 ? "bn" : "fl") +
                   static_cast<char>('a' + turn / 2);
            break;
        }
        }
        addQuadsToRavDocument({quad}, name, document);
        ++made;
    }
    return document;
}

// Returns the first quad object with fewer than four used vertices. Objects that are not quads are
// not checked.
std::optional<std::string> quadObjectProblem(const RavDocument& document) {
    const std::size_t n = objectsUsed(document);
    for (std::size_t i = 0; i < n; ++i) {
        const RavObject& object = document.objects[i];
        const std::size_t vertices = verticesUsed(object);
        if (!isQuadObject(object) || vertices >= 4)
            continue;
        const std::string name = object.name.empty() ? "" : " (" + inQuotes(object.name) + ")";
        return "Object " + std::to_string(i) + name + " has " + std::to_string(vertices) +
               (vertices == 1 ? " vertex" : " vertices") +
               ", but a quad needs 4.\r\n\r\nNothing was imported.";
    }
    return std::nullopt;
}

bool importRavCrowds(Project& project, RavDocument& document, bool fixRows, float crowdHeight,
                     myOps::RandomSource& random) {
    // Refused before fixRowHeights, so a bad document is not reshaped either.
    if (!quadsReadable(document))
        return false;
    if (fixRows)
        fixRowHeights(document, crowdHeight, random);
    std::vector<Quad> home, away;
    const std::size_t n = objectsUsed(document);
    for (std::size_t i = 0; i < n; ++i) {
        const RavObject& object = document.objects[i];
        if (!isQuadObject(object))
            continue;
        (object.textures[0].name == "rowb" ? away : home).push_back(quadFromObject(object));
    }
    if (!home.empty())
        CrowdModule::makeCrowdParts(project.oif, home, true, random);
    if (!away.empty())
        CrowdModule::makeCrowdParts(project.oif, away, false, random);
    return true;
}

// Quad objects take the bands in turn in document order, whatever their texture name: the first
// gets v from 0 to 0.33, the second 0.33 to 0.66, the third 0.66 to 1, then the cycle repeats. u
// and v are rewritten in the caller's document. Parts are appended as adba, then adbb, then adbc.
bool importRavAdboards(Project& project, RavDocument& document, EditorServices& editor) {
    if (!quadsReadable(document))
        return false;
    // Three bands of the board texture; the limits are the floats nearest 0.33 and 0.66.
    constexpr float kLimits[4] = {0.0f, 0.33f, 0.66f, 1.0f};
    std::vector<Quad> groups[3];
    std::size_t band = 0;
    const std::size_t n = objectsUsed(document);
    for (std::size_t i = 0; i < n; ++i) {
        RavObject& object = document.objects[i];
        if (!isQuadObject(object))
            continue;
        const float top = kLimits[band], bottom = kLimits[band + 1];
        // Vertices 0 and 1 get the band's higher v and vertices 2 and 3 its lower v. Example: band
        // 1 gives 0.66 and 0.33.
        setTextureCoordinates(object, {{{0.0f, bottom}, {1.0f, bottom}, {1.0f, top}, {0.0f, top}}});
        band = (band + 1) % 3;
        const std::string& name = object.textures[0].name;
        // Any name other than adba or adbb falls into the adbc group.
        const std::size_t group = name == "adba" ? 0 : name == "adbb" ? 1 : 2;
        groups[group].push_back(quadFromObject(object));
    }
    const char* const kTags[3] = {"adba", "adbb", "adbc"};
    for (std::size_t g = 0; g < 3; ++g)
        appendGroup(project.oif, kTags[g], groups[g]);
    editor.refreshPartsInterface();
    editor.refreshPreviews(project.oif, project.scene);
    return true;
}

// Every quad gets the full texture. A name whose second and third characters are "bn" is a banner;
// any other name, including one shorter than three characters, is a flag. A last character of 'a'
// or 'b' picks variant 0 or 1, and anything else picks variant 2. Example: "abnb" goes to bnb and
// "hfla" goes to fla.
bool importRavBanners(Project& project, RavDocument& document, EditorServices& editor) {
    if (!quadsReadable(document))
        return false;
    // Groups bna, bnb, bnc, fla, flb, flc: kind from characters 2 and 3, variant from the last.
    std::vector<Quad> groups[6];
    std::string side;
    const std::size_t n = objectsUsed(document);
    for (std::size_t i = 0; i < n; ++i) {
        RavObject& object = document.objects[i];
        if (!isQuadObject(object))
            continue;
        setTextureCoordinates(object, {{{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}});
        const std::string& name = object.textures[0].name;
        const bool banner = name.size() >= 3 && name.compare(1, 2, "bn") == 0;
        const char last = name.empty() ? '\0' : name.back();
        const std::size_t variant = last == 'a' ? 0 : last == 'b' ? 1 : 2;
        groups[(banner ? 0 : 3) + variant].push_back(quadFromObject(object));
        // Every part takes the side letter of the last quad in the document.
        side = name.substr(0, 1);
    }
    const char* const kGroups[6] = {"bna", "bnb", "bnc", "fla", "flb", "flc"};
    // With no quad objects, side stays empty, but every group is empty too, so no part is added.
    for (std::size_t g = 0; g < 6; ++g)
        appendGroup(project.oif, side + kGroups[g], groups[g]);
    editor.refreshPartsInterface();
    editor.refreshPreviews(project.oif, project.scene);
    return true;
}

} // namespace RAVOps
} // namespace stadium
