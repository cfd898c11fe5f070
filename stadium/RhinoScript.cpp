// The RhinoScript writer over Quorl's RAV exported text of crowd quads.
#include "stadium/RhinoScript.h"

#include "platform/Platform.h"
#include "platform/settings/InputFile.h"
#include "stadium/NumberOps.h"
#include "stadium/RAVOps.h"
#include "stadium/binaryOps.h"
#include "stadium/fileOps.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace stadium::RhinoScript {

namespace {

constexpr std::string_view kTitle = "VORN Pitchwright";
constexpr std::size_t kQuadLines = 11;

std::string_view withoutIndent(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

bool startsWith(std::string_view line, std::string_view key) {
    return withoutIndent(line).substr(0, key.size()) == key;
}

// Text from the 1-based character position on (empty when the line is shorter).
std::string_view fromCharacter(std::string_view line, std::size_t position) {
    return position - 1 < line.size() ? line.substr(position - 1) : std::string_view{};
}

// A vertex line: two leading characters (the tabs), then x, y, z, u, v and the colour, each
// separated from the next by a comma and one blank. Every field after the first starts two
// characters after the comma before it.
struct VertexFields {
    std::array<std::string_view, 5> field; // x, y, z, u, v
};

std::optional<VertexFields> splitVertexLine(std::string_view line) {
    if (line.size() < 2)
        return std::nullopt;
    const std::string_view rest = line.substr(2);
    std::array<std::size_t, 5> comma{};
    std::size_t from = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        comma[k] = rest.find(',', from);
        if (comma[k] == std::string_view::npos)
            return std::nullopt;
        from = comma[k] + 1;
    }
    VertexFields fields;
    fields.field[0] = rest.substr(0, comma[0]);
    for (std::size_t k = 1; k < 5; ++k) {
        const std::size_t start = comma[k - 1] + 2;
        fields.field[k] = start <= rest.size() ? rest.substr(start) : std::string_view{};
    }
    // A coordinate the program could not hold as a number is no vertex.
    for (std::size_t k = 0; k < 5; ++k) {
        if (!std::isfinite(NumberOps::numberFromText(fields.field[k])))
            return std::nullopt;
    }
    return fields;
}

struct Vertex {
    std::string x, y, z; // corner texts
    double u = 0, v = 0;
};

Vertex vertexFrom(const VertexFields& f) {
    return {coordinateText(f.field[0]), coordinateText(f.field[1]), coordinateText(f.field[2]),
            NumberOps::numberFromText(f.field[3]), NumberOps::numberFromText(f.field[4])};
}

// The line of the layout that is wrong, 1-based; 0 when every line is where it belongs.
std::size_t firstBadLine(const std::vector<std::string>& lines, double n) {
    if (lines.size() < 2 || !startsWith(lines[1], "OBJECTS="))
        return lines.size() < 2 ? lines.size() + 1 : 2;
    if (!(n >= 1))
        return 2;
    const std::array<std::string_view, 4> objectZero = {"Object", "NAME=", "VERTEXES=0",
                                                        "TEXTURES=0"};
    for (std::size_t k = 0; k < objectZero.size(); ++k) {
        if (2 + k >= lines.size() || !startsWith(lines[2 + k], objectZero[k]))
            return 3 + k;
    }
    const std::array<std::string_view, kQuadLines> quadKeys = {
        "Object",     "NAME=", "VERTEXES=4",  "",      "", "", "",
        "TEXTURES=1", "NAME=", "ORDERCOUNT=", "ORDER="};
    for (double i = 1; i <= n - 1; ++i) {
        const std::size_t first = 6 + static_cast<std::size_t>(i - 1) * kQuadLines;
        for (std::size_t k = 0; k < kQuadLines; ++k) {
            const std::size_t at = first + k;
            if (at >= lines.size())
                return at + 1;
            const bool ok = quadKeys[k].empty() ? splitVertexLine(lines[at]).has_value()
                                                : startsWith(lines[at], quadKeys[k]);
            if (!ok)
                return at + 1;
        }
    }
    return 0;
}

void addLine(std::string& script, std::string_view line) {
    script += line;
    script += "\r\n";
}

// Home crowd textures take the home layers in turn, the away crowd's the away layers.
std::string layerTexture(const std::string& texture, int& homeTurn, int& awayTurn) {
    const bool home = texture == "rowa" || texture == "rowc" || texture == "rowd";
    if (!home && texture != "rowb")
        return texture;
    int& turn = home ? homeTurn : awayTurn;
    std::string layer = std::string(home ? "rwh" : "rwa") + static_cast<char>('0' + turn - 1);
    turn = turn == 4 ? 1 : turn + 1;
    return layer;
}

bool isCrowdLayer(std::string_view texture) {
    return texture.size() == 4 &&
           (texture.substr(0, 3) == "rwh" || texture.substr(0, 3) == "rwa") && texture[3] >= '0' &&
           texture[3] <= '3';
}

} // namespace

std::string coordinateText(std::string_view field) {
    const std::string_view number = NumberOps::leadingNumberText(field);
    // The digits of the number and the power of ten of the last one: value = digits x 10^scale.
    bool negative = false;
    std::string digits;
    long long scale = 0;
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-'))
        negative = number[i++] == '-';
    bool fraction = false;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        if (number[i] == '.') {
            fraction = true;
            continue;
        }
        digits += number[i];
        if (fraction)
            --scale;
    }
    if (i < number.size()) {
        ++i;
        const bool expNegative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        long long exponent = 0;
        for (; i < number.size(); ++i)
            exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1000000);
        scale += expNegative ? -exponent : exponent;
    }
    // Hundredths of the game unit; then keep three decimals, rounding half away from zero on
    // the first digit dropped, so 12.35 gives .124 however a binary double would hold it.
    scale -= 2;
    if (scale < -3) {
        const long long drop = -3 - scale;
        const bool up = drop <= static_cast<long long>(digits.size()) &&
                        digits[digits.size() - static_cast<std::size_t>(drop)] >= '5';
        digits.resize(drop < static_cast<long long>(digits.size())
                          ? digits.size() - static_cast<std::size_t>(drop)
                          : 0);
        if (up) {
            std::size_t k = digits.size();
            while (k > 0 && digits[k - 1] == '9')
                digits[--k] = '0';
            if (k == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[k - 1];
        }
        scale = -3;
    }
    // Whole part and decimals, without leading or trailing zeros.
    std::string whole, decimals;
    if (scale >= 0) {
        whole =
            digits + std::string(static_cast<std::size_t>(std::min<long long>(scale, 400)), '0');
    } else {
        const std::size_t places = static_cast<std::size_t>(-scale);
        if (digits.size() < places)
            digits.insert(0, places - digits.size(), '0');
        whole = digits.substr(0, digits.size() - places);
        decimals = digits.substr(digits.size() - places);
    }
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    decimals.erase(std::min(decimals.find_last_not_of('0') + 1, decimals.size()));
    if (whole.empty() && decimals.empty())
        return "0";
    std::string text = negative ? "-" : "";
    text += whole;
    if (!decimals.empty())
        text += "." + decimals;
    return text;
}

std::optional<std::string> scriptFromRavText(const std::vector<std::string>& lines,
                                             std::string_view texturePath, std::size_t& badLine) {
    const double n = lines.size() >= 2 ? NumberOps::numberFromText(fromCharacter(lines[1], 9)) : 0;
    badLine = firstBadLine(lines, n);
    if (badLine != 0)
        return std::nullopt;

    std::string script;
    for (std::string_view line :
         {"setactiveviewport top", "-Layer", "New rwh0", "New rwh1", "New rwh2", "New rwh3",
          "New rwa0", "New rwa1", "New rwa2", "New rwa3", "enter"})
        addLine(script, line);

    int homeTurn = 1, awayTurn = 1;
    std::size_t at = 6;
    for (double i = 1; i <= n - 1; ++i, at += kQuadLines) {
        std::array<Vertex, 4> vertex;
        for (std::size_t k = 0; k < 4; ++k)
            vertex[k] = vertexFrom(*splitVertexLine(lines[at + 3 + k]));
        std::string texture(fromCharacter(lines[at + 8], 8));

        // Corners A, B, C, D go round the quad; a quad whose corners cannot be told apart keeps
        // its vertices in file order.
        std::array<double, 4> u{}, v{};
        for (std::size_t k = 0; k < 4; ++k) {
            u[k] = vertex[k].u;
            v[k] = vertex[k].v;
        }
        const CrowdCorners order = crowdCornerOrder(u, v).value_or(CrowdCorners{0, 1, 2, 3});

        bool flat = true;
        for (std::size_t k = 1; k < 4; ++k)
            flat = flat && vertex[k].x == vertex[0].x && vertex[k].z == vertex[0].z;
        if (flat)
            continue;

        std::string face = "3DFace";
        for (int corner : {order.a, order.b, order.c, order.d}) {
            const Vertex& c = vertex[static_cast<std::size_t>(corner)];
            face += " " + c.x + "," + c.z + "," + c.y; // the game's height is the third axis
        }
        addLine(script, face);
        for (std::string_view line : {"selall", "-properties", "object"})
            addLine(script, line);
        char name[32];
        std::snprintf(name, sizeof name, "name object%.0f", i);
        addLine(script, name);
        for (std::string_view line :
             {"enter", "enter", "-properties", "material", "object", "rhinoceros", "texture"})
            addLine(script, line);

        texture = layerTexture(texture, homeTurn, awayTurn);
        // The modeller ends a file name at a blank, so such a path goes in double quotes.
        std::string file = std::string(texturePath) + texture + ".bmp";
        if (file.find(' ') != std::string::npos)
            file = "\"" + file + "\"";
        addLine(script, file);
        addLine(script, "enter");
        addLine(script, "enter");
        if (isCrowdLayer(texture))
            addLine(script, "-changelayer " + texture);
        addLine(script, "selall");
        addLine(script, "hide");
    }
    addLine(script, "show");
    return script;
}

bool makescript(const std::filesystem::path& therav, const std::filesystem::path& therhino,
                std::string_view thetexpath) {
    const auto report = [](const std::string& text) {
        platform::current().messageBox(kTitle, text, platform::Icon::Exclamation,
                                       platform::Buttons::Ok);
        return false;
    };
    if (platform::sameFile(therav, therhino))
        return report("The RhinoScript file " + therhino.string() +
                      " is the RAV exported text it is made from. Nothing was written.");
    bool tooLarge = false;
    const auto lines = fileOps::readTextLines(therav, &tooLarge);
    if (!lines && tooLarge)
        return report("The RAV exported text " + therav.string() + " is too large.");
    if (!lines)
        return report("Cannot read the RAV exported text " + therav.string() + ".");
    std::size_t badLine = 0;
    const auto script = scriptFromRavText(*lines, thetexpath, badLine);
    if (!script)
        return report("The file " + therav.string() +
                      " is not RAV exported text of crowd quads: line " + std::to_string(badLine) +
                      " is not as expected. Nothing was written.");
    if (!binaryOps::writeBytesToFile(
            binaryOps::ByteView(reinterpret_cast<const std::uint8_t*>(script->data()),
                                script->size()),
            therhino))
        return report("Cannot write the RhinoScript file " + therhino.string() + ".");
    return true;
}

} // namespace stadium::RhinoScript
