// The preview subset of VRML 2.0, read by VRML's lexical rules: blanks, line ends and commas
// separate tokens, "#" starts a comment up to the line end, strings are double-quoted with \"
// and \\ escapes, and { } [ ] stand alone.
#include "pitchwright/model/VRMLScene.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace pitchwright {

namespace {

// Deeper nesting than this is refused rather than followed down the stack.
constexpr int kMaxDepth = 64;

// The default kind End is also what the lexer returns at the end of the text and after an unclosed
// string. For Word and bracket tokens, text is a view into the parsed text. For String tokens,
// text stays empty and value holds the unescaped contents.
struct Token {
    enum Kind { End, Word, String, Open, Close, OpenList, CloseList } kind = End;
    std::string_view text;
    std::string value; // a string's unescaped contents
};

// Walks m_text with one cursor, m_pos, handing out one token per next() call. An unclosed string
// leaves the cursor at the end, so every later call also returns End, and m_failed records why.
class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // Example: `point[1,2` gives Word "point", OpenList, Word "1", Word "2", then End, because
    // commas separate tokens just like blanks.
    Token next() {
        skipBlanks();
        Token token;
        if (m_pos >= m_text.size())
            return token;
        const char c = m_text[m_pos];
        // Takes the one character at the cursor as a token of the given kind and moves the cursor
        // past it.
        const auto single = [&](Token::Kind kind) {
            token.kind = kind;
            token.text = m_text.substr(m_pos++, 1);
            return token;
        };
        switch (c) {
        case '{':
            return single(Token::Open);
        case '}':
            return single(Token::Close);
        case '[':
            return single(Token::OpenList);
        case ']':
            return single(Token::CloseList);
        case '"':
            return string();
        default:
            break;
        }
        const std::size_t start = m_pos;
        // A word also stops at a brace, bracket, quote or '#', so `1.5#c` reads as the word "1.5"
        // followed by a comment that is skipped.
        while (m_pos < m_text.size() && !isSeparator(m_text[m_pos]) &&
               std::string_view("{}[]\"#").find(m_text[m_pos]) == std::string_view::npos)
            ++m_pos;
        token.kind = Token::Word;
        token.text = m_text.substr(start, m_pos - start);
        return token;
    }

    bool failed() const { return m_failed; }

private:
    static bool isSeparator(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
    }
    void skipBlanks() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (isSeparator(c)) {
                ++m_pos;
            } else if (c == '#') {
                // The comment stops before the line end. The next turn of the outer loop consumes
                // that line end as a separator.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }
    // Any character after a backslash is kept without the backslash: `\"` gives `"`, `\\` gives
    // `\`, and `\n` gives just `n`. A backslash as the text's last character is kept as it is.
    Token string() {
        Token token;
        ++m_pos; // the opening quote
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            if (c == '\\' && m_pos < m_text.size())
                c = m_text[m_pos++];
            token.value += c;
        }
        if (m_pos >= m_text.size()) {
            // The token is returned with kind End, so the parser stops as if the file had ended.
            // Both unexpected() and run() then report it as an unclosed string.
            m_failed = true; // an unclosed string
            return token;
        }
        ++m_pos;
        token.kind = Token::String;
        return token;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// A recursive descent over the token stream with one token of lookahead in m_token. Each rule
// starts on its own first token and leaves m_token on the first token after what it consumed.
// Results are written straight into m_scene; readVRML clears the scene again if the parse fails.
class Parser {
public:
    Parser(std::string_view text, VRMLScene& scene, VRMLReadOptions options)
        : m_lexer(text), m_scene(scene), m_options(options) {}

    // The first token has to be read before the loop can test it. At the top level the text is a
    // sequence of nodes with no parent (-1) at depth 0.
    bool run() {
        advance();
        while (m_token.kind != Token::End) {
            if (!node(-1, 0))
                return false;
        }
        // The loop can also end because a string was left open, so the lexer's flag is checked
        // last. This expression gives true when it is clear, and otherwise false with the message.
        return !m_lexer.failed() || fail("an unclosed string");
    }

    std::string error;

private:
    void advance() { m_token = m_lexer.next(); }
    // Only the first message is kept, so the error names the earliest problem found. It always
    // returns false, which lets callers write `return fail(...)`.
    bool fail(std::string message) {
        if (error.empty())
            error = std::move(message);
        return false;
    }
    bool unexpected() {
        if (m_token.kind == Token::End)
            return fail(m_lexer.failed() ? "an unclosed string" : "the file ends too early");
        return fail("unexpected \"" + std::string(m_token.text) + "\"");
    }
    bool expect(Token::Kind kind) {
        if (m_token.kind != kind)
            return unexpected();
        advance();
        return true;
    }
    bool isWord(std::string_view word) const {
        return m_token.kind == Token::Word && m_token.text == word;
    }
    // A leading '+' is stripped because from_chars does not accept one. The whole word must parse,
    // and the result must be finite: "1e40" overflows a float and "inf" is not finite, so both
    // give nullopt. The token advances only when the number is accepted.
    std::optional<float> number() {
        if (m_token.kind != Token::Word)
            return std::nullopt;
        std::string_view text = m_token.text;
        if (!text.empty() && text[0] == '+')
            text.remove_prefix(1);
        float value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return std::nullopt;
        advance();
        return value;
    }
    // At End the message tells a truncated file apart from an unclosed string. Any other token
    // gives "a number was expected".
    bool numbers(float* out, int count) {
        for (int i = 0; i < count; ++i) {
            const auto value = number();
            if (!value)
                return m_token.kind == Token::End ? unexpected() : fail("a number was expected");
            out[i] = *value;
        }
        return true;
    }
    // A multiple-value field: "[ v v ... ]" or a single tuple without brackets.
    bool floatList(std::vector<float>& out, int tuple) {
        // Values are appended, never replaced, so a point field given twice adds to the points
        // already read. Without brackets, exactly one tuple is read.
        if (m_token.kind != Token::OpenList) {
            out.resize(out.size() + static_cast<std::size_t>(tuple));
            return numbers(out.data() + out.size() - tuple, tuple);
        }
        advance();
        // Tuples are read whole, so the count must be a multiple of tuple. For example, `[1 2 3
        // 4]` with tuple 3 reads 1 2 3, then 4, then meets "]" where a number is needed and fails.
        while (m_token.kind != Token::CloseList) {
            out.resize(out.size() + static_cast<std::size_t>(tuple));
            if (!numbers(out.data() + out.size() - tuple, tuple))
                return false;
        }
        advance();
        return true;
    }
    // Whole numbers must fit std::int32_t, and a leading '+' is refused here because from_chars
    // rejects it. Values are appended, in the same way as floatList.
    bool intList(std::vector<std::int32_t>& out) {
        const auto one = [&]() {
            if (m_token.kind != Token::Word)
                return unexpected();
            std::int32_t value = 0;
            const auto text = m_token.text;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size())
                return fail("a whole number was expected");
            out.push_back(value);
            advance();
            return true;
        };
        if (m_token.kind != Token::OpenList)
            return one();
        advance();
        while (m_token.kind != Token::CloseList) {
            if (!one())
                return false;
        }
        advance();
        return true;
    }
    // Reads four numbers: the axis x y z, then the angle. They are stored as read, with no
    // normalizing.
    bool rotation(VRMLRotation& r) {
        float values[4] = {0, 0, 0, 0};
        if (!numbers(values, 4))
            return false;
        r.axis = {values[0], values[1], values[2]};
        r.angle = values[3];
        return true;
    }
    // The word is only checked; its value is not kept anywhere.
    bool boolean() {
        if (!isWord("TRUE") && !isWord("FALSE"))
            return fail("TRUE or FALSE was expected");
        advance();
        return true;
    }

    // A node at the current token: its type word, then its body.
    bool node(int parent, int depth) {
        // Each Transform level adds one to depth, starting from 0, so 65 nested levels are
        // accepted and a node at depth 65 is refused.
        if (depth > kMaxDepth)
            return fail("the nodes nest too deeply");
        // Only these three node types are accepted. Any other word is reported as an unknown node.
        if (isWord("Viewpoint")) {
            advance();
            return viewpoint();
        }
        if (isWord("Transform")) {
            advance();
            return transform(parent, depth);
        }
        if (isWord("Shape")) {
            advance();
            return shape(parent);
        }
        if (m_token.kind == Token::Word)
            return fail("unknown node \"" + std::string(m_token.text) + "\"");
        return unexpected();
    }

    bool viewpoint() {
        if (!expect(Token::Open))
            return false;
        // A second Viewpoint writes to the same scene fields, so its fields override the first
        // one's. Fields it leaves out keep the earlier values.
        m_scene.hasViewpoint = true;
        while (m_token.kind != Token::Close) {
            if (isWord("position")) {
                advance();
                if (!numbers(m_scene.position.data(), 3))
                    return false;
            } else if (isWord("orientation")) {
                advance();
                if (!rotation(m_scene.orientation))
                    return false;
            } else if (isWord("description")) {
                advance();
                // The description string is required to be a string, but it is dropped.
                if (!expect(Token::String))
                    return false;
            } else {
                return unknownField();
            }
        }
        advance();
        return true;
    }

    bool transform(int parent, int depth) {
        if (!expect(Token::Open))
            return false;
        // The index is taken before the push, and the transform is looked up again each time it is
        // needed. A reference would not survive, because nested children push more transforms and
        // the vector may reallocate.
        const int self = static_cast<int>(m_scene.transforms.size());
        m_scene.transforms.push_back({{}, parent});
        while (m_token.kind != Token::Close) {
            if (isWord("rotation")) {
                advance();
                if (!rotation(m_scene.transforms[static_cast<std::size_t>(self)].rotation))
                    return false;
            } else if (isWord("children")) {
                advance();
                // Without brackets, children holds exactly one node.
                if (m_token.kind != Token::OpenList) {
                    if (!node(self, depth + 1))
                        return false;
                    continue;
                }
                advance();
                while (m_token.kind != Token::CloseList) {
                    // With allowOpenEnd, a text that stops inside children lists reads as
                    // complete. The view header's three open Transforms are an example. Each
                    // enclosing Transform returns true the same way, and run() then sees End.
                    // Without the option, node() reports "the file ends too early".
                    if (m_token.kind == Token::End && m_options.allowOpenEnd)
                        return true;
                    if (!node(self, depth + 1))
                        return false;
                }
                advance();
            } else {
                return unknownField();
            }
        }
        advance();
        return true;
    }

    bool shape(int parent) {
        if (!expect(Token::Open))
            return false;
        // The index lists are gathered first and faces are built only after the closing brace, so
        // coordIndex may come before coord. The shape is appended after its body, under its
        // enclosing transform (or -1).
        VRMLShape s;
        s.parent = parent;
        std::vector<std::int32_t> coordIndex, texCoordIndex;
        while (m_token.kind != Token::Close) {
            if (isWord("appearance")) {
                advance();
                if (!appearance(s))
                    return false;
            } else if (isWord("geometry")) {
                advance();
                if (!faceSet(s, coordIndex, texCoordIndex))
                    return false;
            } else {
                return unknownField();
            }
        }
        advance();
        buildFaces(s, coordIndex, texCoordIndex);
        m_scene.shapes.push_back(std::move(s));
        return true;
    }

    // Only texture, then ImageTexture, then url is accepted. From a url list only the first string
    // is kept. An empty list leaves url as it was, and a later url overwrites an earlier one.
    bool appearance(VRMLShape& s) {
        if (!isWord("Appearance"))
            return fail("an Appearance node was expected");
        advance();
        if (!expect(Token::Open))
            return false;
        while (m_token.kind != Token::Close) {
            if (!isWord("texture"))
                return unknownField();
            advance();
            if (!isWord("ImageTexture"))
                return fail("an ImageTexture node was expected");
            advance();
            if (!expect(Token::Open))
                return false;
            while (m_token.kind != Token::Close) {
                if (!isWord("url"))
                    return unknownField();
                advance();
                if (m_token.kind == Token::String) {
                    s.url = m_token.value;
                    advance();
                    continue;
                }
                if (!expect(Token::OpenList))
                    return false;
                bool first = true;
                while (m_token.kind == Token::String) {
                    if (first)
                        s.url = m_token.value;
                    first = false;
                    advance();
                }
                if (!expect(Token::CloseList))
                    return false;
            }
            advance();
        }
        advance();
        return true;
    }

    // Checks the node type word, then appends every point field to out through floatList.
    bool pointNode(const char* type, std::vector<float>& out, int tuple) {
        if (!isWord(type))
            return fail(std::string("a ") + type + " node was expected");
        advance();
        if (!expect(Token::Open))
            return false;
        while (m_token.kind != Token::Close) {
            if (!isWord("point"))
                return unknownField();
            advance();
            if (!floatList(out, tuple))
                return false;
        }
        advance();
        return true;
    }

    // coord and texCoord append to the shape's own point arrays. The index lists go to the
    // caller's vectors for buildFaces. The value of solid is checked but not kept.
    bool faceSet(VRMLShape& s, std::vector<std::int32_t>& coordIndex,
                 std::vector<std::int32_t>& texCoordIndex) {
        if (!isWord("IndexedFaceSet"))
            return fail("an IndexedFaceSet node was expected");
        advance();
        if (!expect(Token::Open))
            return false;
        while (m_token.kind != Token::Close) {
            bool ok = true;
            if (isWord("coord")) {
                advance();
                ok = pointNode("Coordinate", s.points, 3);
            } else if (isWord("texCoord")) {
                advance();
                ok = pointNode("TextureCoordinate", s.texPoints, 2);
            } else if (isWord("coordIndex")) {
                advance();
                ok = intList(coordIndex);
            } else if (isWord("texCoordIndex")) {
                advance();
                ok = intList(texCoordIndex);
            } else if (isWord("solid")) {
                advance();
                ok = boolean();
            } else {
                return unknownField();
            }
            if (!ok)
                return false;
        }
        advance();
        return true;
    }

    // Names the field when the token is a word; otherwise reports the token as unexpected.
    bool unknownField() {
        if (m_token.kind == Token::Word)
            return fail("unknown field \"" + std::string(m_token.text) + "\"");
        return unexpected();
    }

    // Faces are the runs between -1 entries. Texture indices follow texCoordIndex face by face,
    // or coordIndex when there is none and every point has a texture point.
    static void buildFaces(VRMLShape& s, const std::vector<std::int32_t>& coordIndex,
                           const std::vector<std::int32_t>& texCoordIndex) {
        const auto pointCount = static_cast<std::int64_t>(s.points.size() / 3);
        const auto texCount = static_cast<std::int64_t>(s.texPoints.size() / 2);
        const bool ownTex = !texCoordIndex.empty();
        // Shared texture indexing: with no texCoordIndex, coordIndex is reused for texture points,
        // but only when there are at least as many texture points as points. With 4 points and 3
        // texture points, no texture indices are produced and texTriangles stays empty.
        const bool sharedTex = !ownTex && texCount >= pointCount && texCount > 0;
        std::size_t texPos = 0;
        std::size_t start = 0;
        // A final run with no closing -1 still forms a face. Setting start to end + 1 steps over
        // each -1.
        while (start < coordIndex.size()) {
            std::size_t end = start;
            while (end < coordIndex.size() && coordIndex[end] != -1)
                ++end;
            const std::size_t n = end - start;
            // The texture face of the same place in texCoordIndex.
            std::size_t texStart = texPos, texEnd = texPos;
            // The texture run moves forward even when the coordinate face is skipped, so texture
            // faces stay paired with coordinate faces by position.
            if (ownTex) {
                while (texEnd < texCoordIndex.size() && texCoordIndex[texEnd] != -1)
                    ++texEnd;
                texPos = texEnd < texCoordIndex.size() ? texEnd + 1 : texEnd;
            }
            // A face is dropped, and not counted in faces, when it has fewer than three corners or
            // any index outside the points.
            bool valid = n >= 3;
            for (std::size_t k = start; valid && k < end; ++k)
                valid = coordIndex[k] >= 0 && coordIndex[k] < pointCount;
            if (valid) {
                const auto texIndex = [&](std::size_t k) -> std::int32_t {
                    if (sharedTex)
                        return coordIndex[start + k];
                    // Corners past the end of a shorter texture face, and texture indices out of
                    // range, get -1. Shared indices need no check, since each coordinate index is
                    // already below pointCount, which is at most texCount.
                    if (!ownTex || texStart + k >= texEnd)
                        return -1;
                    const std::int32_t t = texCoordIndex[texStart + k];
                    return t >= 0 && t < texCount ? t : -1;
                };
                // Fan triangulation: n corners give n - 2 triangles (0, k, k + 1). For example,
                // the quad 0 1 2 3 becomes (0 1 2) and (0 2 3).
                for (std::size_t k = 1; k + 1 < n; ++k) {
                    for (std::size_t corner : {std::size_t{0}, k, k + 1}) {
                        s.coordTriangles.push_back(coordIndex[start + corner]);
                        // When any texture indexing is in use, one texture entry is pushed per
                        // coordinate corner, so texTriangles runs parallel to coordTriangles.
                        if (ownTex || sharedTex)
                            s.texTriangles.push_back(texIndex(corner));
                    }
                }
                ++s.faces;
            }
            start = end + 1;
        }
    }

    Lexer m_lexer;
    VRMLScene& m_scene;
    VRMLReadOptions m_options;
    Token m_token;
};

} // namespace

// The header must be the exact first bytes of the text, so a leading blank or byte-order mark is
// refused. Because it begins with '#', the lexer then skips it as a comment.
bool readVRML(std::string_view text, VRMLScene& scene, std::string* error,
              VRMLReadOptions options) {
    scene = VRMLScene{};
    constexpr std::string_view header = "#VRML V2.0 utf8";
    if (text.substr(0, header.size()) != header) {
        if (error)
            *error = "not a VRML 2.0 file";
        return false;
    }
    Parser parser(text, scene, options);
    if (parser.run())
        return true;
    if (error)
        *error = parser.error;
    // After a failure the scene is cleared again, so no partly read content is left behind. The
    // error is written only when a pointer is given.
    scene = VRMLScene{};
    return false;
}

} // namespace pitchwright
