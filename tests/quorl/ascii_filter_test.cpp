// Tests of the ASCII text filter: the exported text layout, line reading, import with its
// warnings and resynchronisation, and the settings.
#include "quorl/AsciiTextFilter.h"
#include "quorl/RAVfile.h"
#include "tests/quorl/quorl_test_support.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <string_view>

using quorltest::copyFixture;
using quorltest::fixture;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

/// Reads a RAV file sharing its lock: the fixtures are read by tests running beside this one,
/// whose commands would otherwise wait (and say so) for the lock a writer takes.
quorl::RAVfile load(const std::string& path) {
    quorl::RAVfile rav;
    rav.SetOutput([](const char*, int) {});
    // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion cannot return from a function
    // with a value; a failed read is recorded and the object is still returned.
    EXPECT_TRUE(rav.Read(path, platform::LockMode::Shared));
    return rav;
}

// Exports the named fixture with the given flags and accuracy into a fresh temporary folder and
// returns the written text.
std::string exportText(const char* ravName, int flags, int accuracy) {
    // The folder lives until the function returns, so the file is read before it is removed.
    TempDir dir;
    quorl::RAVfile rav = load(fixture(ravName).string());
    quorl::AsciiTextFilter filter;
    Log log;
    filter.SetOutput(log.callback());
    filter.SetFlags(flags);
    filter.SetAccuracy(accuracy);
    EXPECT_TRUE(filter.Export((dir / "out.txt").string(), &rav));
    // The announcement comes from SetOutput itself, so any line the export adds makes the count
    // more than one.
    EXPECT_EQ(log.lines.size(), 1u); // the announcement only
    return readFile(dir / "out.txt");
}

/// Imports text into a freshly read stadium.rav and returns the warnings.
std::vector<std::string> importInto(quorl::RAVfile& rav, const std::string& text) {
    TempDir dir;
    writeFile(dir / "in.txt", text);
    quorl::AsciiTextFilter filter;
    Log log;
    filter.SetOutput(log.callback());
    // SetOutput has just logged its own announcement at level 0; clearing it leaves only what the
    // import reports.
    log.lines.clear();
    EXPECT_TRUE(filter.Import((dir / "in.txt").string(), &rav));
    // Every message left must be at level 1, the level the import's warnings are expected to
    // carry.
    for (const auto& line : log.lines)
        EXPECT_EQ(line.second, 1) << line.first;
    return log.texts();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced.
    const std::size_t at = text.find(from);
    // A `from` that is not found fails the test and leaves the text unchanged, so a stale fixture
    // cannot pass silently.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

/// Replaces every value an import can set (the record that names no texture stays).
void spoil(quorl::RAVobject& o) {
    o.name.assign(1, 'x');
    for (auto& v : o.vertices)
        v = {7, 7, 7};
    for (auto& uv : o.uvs)
        uv = {7, 7};
    for (auto& c : o.colours)
        c.red = c.green = c.blue = 7;
    for (auto& list : o.indexLists)
        for (auto& index : list)
            index = 7;
    // Every other record becomes 0, so only an import can give it back its value.
    for (auto& e : o.orders)
        e.textureRecord = e.textureRecord == 0x12345 ? 0x12345 : 0;
}

// Object 0 of stadium.rav uses a record that names no texture, so every import of its full
// export warns about it.
const std::string kNullTexture =
    "Warning! Object 0 (abcdef) Texture (null) not in ravfile. Skipping textures";

TEST(AsciiTextFilter, ExportsMatchTheGoldenFiles) {
    // The golden file names repeat the flags and accuracy, e.g. stadium_29_2.txt is flags 29 at
    // accuracy 2.
    const struct {
        const char* rav;
        int flags;
        int accuracy;
        const char* golden;
    } cases[] = {
        {"stadium.rav", 29, 2, "stadium_29_2.txt"}, {"stadium.rav", 3, 6, "stadium_3_6.txt"},
        {"stadium.rav", 20, 6, "stadium_20_6.txt"}, {"stadium.rav", 31, 0, "stadium_31_0.txt"},
        {"stadium.rav", 0, 6, "stadium_0_6.txt"},   {"crowd.rav", 29, 6, "crowd_29_6.txt"},
    };
    // Only UPDATE_GOLDEN=1 rewrites the files, and a run that rewrote them has compared nothing.
    const char* update = std::getenv("UPDATE_GOLDEN");
    // Only the exact text "1" rewrites; "true" or "0" still compares.
    const bool rewrite = update && std::string_view(update) == "1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string text = exportText(c.rav, c.flags, c.accuracy);
        // In rewrite mode every case is written before the test skips, so one run refreshes all
        // six files.
        if (rewrite)
            writeFile(fixture(c.golden), text);
        else
            EXPECT_EQ(text, readFile(fixture(c.golden)));
    }
    // The skip marks the run as not having compared anything.
    if (rewrite)
        GTEST_SKIP() << "golden rewritten";
}

TEST(AsciiTextFilter, WorkedExampleAndAccuracySixLine) {
    // Each vertex line holds x, y, z, the two texture coordinates and a six-digit hex colour, here
    // at accuracy 2.
    const std::string seat = "Object 3:\r\n"
                             "\tNAME=seat\r\n"
                             "\tVERTEXES=4\r\n"
                             "\t\t-10.00, 0.00, 55.50, 0.00, 1.00, C8C8C8\r\n"
                             "\t\t10.00, 0.00, 55.50, 1.00, 1.00, C8C8C8\r\n"
                             "\t\t10.00, 20.00, 55.50, 1.00, 0.00, C8C8C8\r\n"
                             "\t\t-10.00, 20.00, 55.50, 0.00, 0.00, C8C8C8\r\n"
                             "\tTEXTURES=1\r\n"
                             "\t\tNAME=tp01\r\n"
                             "\t\t\tORDERCOUNT=4\r\n"
                             "\t\t\tORDER=0, 1, 2, 3\r\n"
                             "Object 4:\r\n";
    const std::string text = exportText("stadium.rav", 29, 2);
    // Flags 29 are written as the EXMODE line, followed by the object count of stadium.rav.
    EXPECT_TRUE(text.starts_with("EXMODE=29\r\nOBJECTS=5\r\nObject 0:\r\n"));
    EXPECT_NE(text.find(seat), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n[End of file]\r\n"));

    // At accuracy 6 every number is written with six decimals.
    const std::string six = exportText("stadium.rav", 29, 6);
    EXPECT_NE(six.find("\r\n\t\t1.500000, -2.000000, 0.000000, 0.250000, 1.000000, 302010\r\n"),
              std::string::npos);
    // Vertex 2 of object 0 has neither a texture coordinate nor a colour.
    EXPECT_NE(six.find("\r\n\t\t-1.000000, 0.500000, -7.000000, 0.000000, 0.000000, 000000\r\n"),
              std::string::npos);
    // This is the entry of object 0 whose record names no texture (see kNullTexture).
    EXPECT_NE(six.find("\r\n\t\tNAME=(null)\r\n"), std::string::npos);
}

TEST(AsciiTextFilter, NumbersUseAPointWhateverTheLocale) {
    testsupport::CommaLocale locale;
    // Without a comma locale the test would show nothing, so it is skipped instead.
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma available";
    // The export must equal the golden file made in the default locale.
    EXPECT_EQ(exportText("stadium.rav", 29, 2), readFile(fixture("stadium_29_2.txt")));
}

TEST(AsciiTextFilter, FixedPointAgreesWithPrintf) {
    TempDir dir;
    quorl::RAVfile rav = load(fixture("stadium.rav").string());
    // Fifteen values make three lines of five: x, y, z, u, v.
    const float values[] = {0.125f,      2.5f,       -0.5f,    1e-7f,     3.4e38f,
                            0.1f,        1234.5677f, -0.0f,    0.005f,    99.995f,
                            -123456.78f, 7.0f,       1.0f / 3, 65535.99f, 1e-30f};
    // Only vertex 0 of object 3 is overwritten; the export is then searched for that one line.
    quorl::RAVobject& seat = *rav.GetObject(3);
    quorl::AsciiTextFilter filter;
    filter.SetOutput([](const char*, int) {});
    // With only these two flags the expected line has five values and no colour.
    filter.SetFlags(quorl::AsciiTextFilter::kVertexes | quorl::AsciiTextFilter::kPlacements);
    // Accuracy 32 is the highest the filter keeps (see SettingsAndNames, where "40" becomes 32).
    for (int accuracy = 0; accuracy <= 32; ++accuracy) {
        filter.SetAccuracy(accuracy);
        // i + 4 < 15 stops after i = 10, so each step has five values.
        for (std::size_t i = 0; i + 4 < std::size(values); i += 5) {
            seat.vertices[0] = {values[i], values[i + 1], values[i + 2]};
            seat.uvs[0] = {values[i + 3], values[i + 4]};
            ASSERT_TRUE(filter.Export((dir / "out.txt").string(), &rav));
            // At 32 decimals 3.4e38 takes about 72 characters, so five values fit well within the
            // buffer.
            char expected[1024];
            // The floats are widened to double, as printf would receive them, so the filter must
            // match printf for every accuracy.
            std::snprintf(expected, sizeof expected, "\t\t%.*f, %.*f, %.*f, %.*f, %.*f\r\n",
                          accuracy, double(values[i]), accuracy, double(values[i + 1]), accuracy,
                          double(values[i + 2]), accuracy, double(values[i + 3]), accuracy,
                          double(values[i + 4]));
            // Prefixing VERTEXES=4 pins the match to the first vertex line.
            EXPECT_NE(readFile(dir / "out.txt").find(std::string("VERTEXES=4\r\n") + expected),
                      std::string::npos)
                << expected;
        }
    }
}

TEST(AsciiTextFilter, ExportFailuresAreReported) {
    TempDir dir;
    quorl::RAVfile rav = load(fixture("stadium.rav").string());
    quorl::AsciiTextFilter filter;
    Log log;
    filter.SetOutput(log.callback());
    // Removes the announcement SetOutput logs.
    log.lines.clear();
    // An empty path and a null file both fail without a message.
    EXPECT_FALSE(filter.Export("", &rav));
    EXPECT_FALSE(filter.Export((dir / "a.txt").string(), nullptr));
    EXPECT_TRUE(log.lines.empty());
    // The folder "missing" does not exist, so opening the file fails and is reported.
    const std::string nowhere = (dir / "missing" / "out.txt").string();
    EXPECT_FALSE(filter.Export(nowhere, &rav));
    EXPECT_EQ(log.lines,
              (std::vector<std::pair<std::string, int>>{{"Error opening " + nowhere, 1}}));

    // An existing file is replaced, and nothing else is left in the folder.
    writeFile(dir / "out.txt", "old content that is longer than nothing");
    // The longer old content must not survive past the new text.
    EXPECT_TRUE(filter.Export((dir / "out.txt").string(), &rav));
    // EXMODE=3 because this filter still has its default flags, 3.
    EXPECT_TRUE(readFile(dir / "out.txt").starts_with("EXMODE=3\r\n"));
    // Exactly one entry: out.txt. The failed exports created nothing, and no side file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AsciiTextFilter, ReadLineSkipsCommentsAndBlankLines) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"plain with CR LF", "a=1\r\nb=2\r\n", {"a=1", "b=2"}},
        {"comments and empty lines", "// c\r\n\r\n\na=1\r\n//x\nb\n", {"a=1", "b"}},
        {"indented comment and blanks", "  \t// c\r\n \t \r\n\t\tx, y\r\n", {"x, y"}},
        {"last line without LF is not delivered", "a\r\nb", {"a"}},
        {"comment without LF ends the text", "a\n// end", {"a"}},
        {"inner CR kept", "a\rb\r\n", {"a\rb"}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        std::string line;
        // ReadLine returns the position after the line it read, or npos when no further line is
        // delivered.
        for (std::size_t pos = 0;;) {
            pos = quorl::AsciiTextFilter::ReadLine(c.text, pos, line);
            if (pos == std::string::npos)
                break;
            got.push_back(line);
        }
        EXPECT_EQ(got, c.lines);
    }
    // The "stale" value shows that ReadLine overwrites the line.
    std::string line = "stale";
    // With a limit of 4 the line keeps 3 characters, and the result 8 is past "\r\n". The cut
    // "def" is dropped rather than delivered as a next line.
    EXPECT_EQ(quorl::AsciiTextFilter::ReadLine("abcdef\r\n", 0, line, 4), 8u);
    EXPECT_EQ(line, "abc");
    // Starting at npos returns npos and empties the line that held "abc".
    EXPECT_EQ(quorl::AsciiTextFilter::ReadLine("a\n", std::string::npos, line), std::string::npos);
    EXPECT_EQ(line, "");
}

TEST(AsciiTextFilter, RoundTripRestoresEveryValue) {
    TempDir dir;
    // The copy is what gets written back, so the fixture itself is never changed.
    const std::string path = copyFixture(dir, "stadium.rav");
    const std::string text = exportText("stadium.rav", 29, 6);
    quorl::RAVfile rav = load(path);
    for (quorl::RAVobject& o : rav.objects)
        spoil(o);
    // The only warning is object 0's texture record that names no texture.
    EXPECT_EQ(importInto(rav, text), std::vector<std::string>{kNullTexture});
    // Because object 0's textures are skipped, its second index list keeps the spoiled values.
    EXPECT_EQ(rav.GetObject(0)->indexLists[1], (std::vector<std::int16_t>{7, 7}));
    // The fixture's own values are put back by hand, so the byte comparison below covers
    // everything else.
    rav.GetObject(0)->indexLists[1] = {2, 1};
    // WriteObjects writes into the copy at path.
    ASSERT_TRUE(rav.WriteObjects());
    // Byte equality shows every other spoiled value was restored by the import.
    EXPECT_EQ(readFile(path), readFile(fixture("stadium.rav")));
}

TEST(AsciiTextFilter, CommentsBlankAndIndentedLinesReadTheSame) {
    std::string text = exportText("stadium.rav", 29, 6);
    // Leading spaces, comment lines, empty lines and whitespace-only lines are added before and
    // after a key line.
    text = replaced(text, "OBJECTS=5\r\n", "   OBJECTS=5\r\n// comment\r\n\r\n   \t\r\n");
    text = replaced(text, "\tNAME=seat\r\n", "  // indented comment\r\n\t  \tNAME=seat\r\n");
    // A bare LF ending must read the same as CR LF.
    text = replaced(text, "\t\t\tORDER=0, 1, 2, 3\r\n", "\n\t\t\tORDER=0, 1, 2, 3\n");
    quorl::RAVfile rav = load(fixture("stadium.rav").string());
    // Spoiling the seat's x values and name shows the edited text is still read into object 3.
    for (auto& v : rav.GetObject(3)->vertices)
        v.x = 0;
    rav.GetObject(3)->name = "x";
    EXPECT_EQ(importInto(rav, text), std::vector<std::string>{kNullTexture});
    EXPECT_EQ(rav.GetObject(3)->name, "seat");
    // 10.0 is vertex 1's x in the seat's exported text.
    EXPECT_EQ(rav.GetObject(3)->vertices[1].x, 10.0f);
}

TEST(AsciiTextFilter, ImportWarnsAndResynchronises) {
    const std::string base = exportText("stadium.rav", 29, 6);
    // Object 4 ("board") is renamed in every case, to show that reading got back on track.
    const std::string renamed = replaced(base, "NAME=board", "NAME=pitch");
    // Each case breaks one spot but keeps the following lines aligned, e.g. the vertex count case
    // also removes one vertex line. Object 0's warning then replaces kNullTexture, because that
    // object is skipped.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> warnings;
        bool boardRenamed;
    } cases[] = {
        {"more objects than the file",
         replaced(renamed, "OBJECTS=5", "OBJECTS=7"),
         {"Warning! Textfile has 7 Objects but the Ravfile only has 5. Cropping", kNullTexture},
         true},
        {"vertex count mismatch",
         replaced(replaced(renamed, "VERTEXES=3", "VERTEXES=2"),
                  "\t\t3.000000, 4.000000, 5.000000, 0.500000, 0.500000, 000000\r\n", ""),
         {"Warning! Object 0 (abcdef) has a 2 Vertexes, the ravfile has 3. Skipping Object"},
         true},
        {"texture count mismatch",
         replaced(renamed, "\tTEXTURES=1", "\tTEXTURES=2"),
         {kNullTexture,
          "Warning! Object 3 (seat) has a 2 Textures, the ravfile has 1. Skipping textures"},
         true},
        {"line without its key",
         replaced(renamed, "VERTEXES=3", "VERTICES=3"),
         {"Warning! Object 0 (abcdef) expected VERTEXES=<count> but read \"VERTICES=3\". "
          "Skipping Object"},
         true},
        {"count without a number",
         replaced(renamed, "\tTEXTURES=1", "\tTEXTURES="),
         {kNullTexture, "Warning! Object 3 (seat) expected TEXTURES=<count> but read "
                        "\"TEXTURES=\". Skipping Object"},
         true},
        {"text ends after two objects",
         renamed.substr(0, renamed.find("Object 2:")),
         {kNullTexture, "Warning! Textfile has to few lines. Aborting"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorl::RAVfile rav = load(fixture("stadium.rav").string());
        // The warnings must come exactly and in order.
        EXPECT_EQ(importInto(rav, c.text), c.warnings);
        // In the truncated case reading never reaches object 4, so it keeps "board".
        EXPECT_EQ(rav.GetObject(4)->name, c.boardRenamed ? "pitch" : "board");
    }
}

TEST(AsciiTextFilter, AnObjectThatEndsEarlyNeverPassesItsDataOn) {
    // Object 0 loses or gains a line; objects 1 to 3 must still get their own data, whichever
    // line revealed the damage (the next "Object" line included).
    const std::string base = exportText("crowd.rav", 29, 2);
    // Object 0's only texture entry, followed by the next object's header.
    const std::string entry0 = "\t\tNAME=rowa\r\n\t\t\tORDERCOUNT=4\r\n\t\t\tORDER=0, 1, 2, 3\r\n"
                               "Object 1:";
    // Object 0's first vertex line at accuracy 2.
    const std::string vertex0 = "\t\t-100.00, 0.00, 3000.00, 0.00, 1.00, C0B0A0\r\n";
    const auto expected = [](const char* what, const char* line) {
        return std::string("Warning! Object 0 (crowd0) expected ") + what + " but read \"" + line +
               "\". Skipping Object";
    };
    // Each warning quotes the line that showed the damage. With a duplicated vertex, the last
    // vertex line is read where TEXTURES= was expected.
    const struct {
        const char* name;
        std::string text;
        std::string warning;
    } cases[] = {
        {"ORDER line missing", replaced(base, "\t\t\tORDER=0, 1, 2, 3\r\nObject 1:", "Object 1:"),
         expected("ORDER=<indices>", "Object 1:")},
        {"ORDERCOUNT line missing", replaced(base, "\t\t\tORDERCOUNT=4\r\n", ""),
         expected("ORDERCOUNT=<count>", "ORDER=0, 1, 2, 3")},
        {"texture list shorter than its count", replaced(base, entry0, "Object 1:"),
         expected("NAME=<texture>", "Object 1:")},
        {"TEXTURES line missing", replaced(base, "\tTEXTURES=1\r\n", ""),
         expected("TEXTURES=<count>", "NAME=rowa")},
        {"a vertex line too many", replaced(base, vertex0, vertex0 + vertex0),
         expected("TEXTURES=<count>", "-100.00, 40.00, 3000.00, 0.00, 0.00, C0B0A0")},
        {"a vertex line too few", replaced(base, vertex0, ""),
         expected("a vertex line", "TEXTURES=1")},
        {"object without its lines",
         base.substr(0, base.find("\tNAME=crowd0")) + base.substr(base.find("Object 1:")),
         expected("NAME=<name>", "Object 1:")},
    };
    // Loaded once, as the reference for objects 1 to 3.
    const quorl::RAVfile original = load(fixture("crowd.rav").string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorl::RAVfile rav = load(fixture("crowd.rav").string());
        // Every value of objects 1 to 3 is spoiled first, so only a correct import restores it.
        for (std::size_t i = 1; i < rav.objects.size(); ++i)
            spoil(rav.objects[i]);
        // crowd.rav has no record without a texture, so the single warning is the case's own.
        EXPECT_EQ(importInto(rav, c.text), std::vector<std::string>{c.warning});
        for (std::size_t i = 1; i < rav.objects.size(); ++i) {
            SCOPED_TRACE(i);
            const quorl::RAVobject& got = rav.objects[i];
            const quorl::RAVobject& want = original.objects[i];
            EXPECT_EQ(got.name, want.name);
            // The loop is bounded by the reference's vertex count.
            for (std::size_t k = 0; k < want.vertices.size(); ++k) {
                EXPECT_EQ(got.vertices[k].x, want.vertices[k].x);
                EXPECT_EQ(got.vertices[k].y, want.vertices[k].y);
                EXPECT_EQ(got.vertices[k].z, want.vertices[k].z);
                EXPECT_EQ(got.uvs[k].u, want.uvs[k].u);
                EXPECT_EQ(got.uvs[k].v, want.uvs[k].v);
                EXPECT_EQ(got.colours[k].red, want.colours[k].red);
                EXPECT_EQ(got.colours[k].blue, want.colours[k].blue);
            }
            EXPECT_EQ(got.indexLists, want.indexLists);
            // Only the first texture entry's record is compared.
            EXPECT_EQ(got.orders[0].textureRecord, want.orders[0].textureRecord);
        }
    }
}

TEST(AsciiTextFilter, ImportSkipsOnlyTheFaultyTextureEntry) {
    const std::string base = exportText("stadium.rav", 29, 6);
    // The second entry of object 4 ("rowa", 3 2 1 0) is always changed to 1 1 1 1.
    const std::string second = replaced(base, "ORDER=3, 2, 1, 0", "ORDER=1, 1, 1, 1");
    const std::string boardFirst = "Adba\r\n\t\t\tORDERCOUNT=4\r\n\t\t\tORDER=0, 1, 2, 3";
    // `first` is object 4's first index list afterwards. "9, 8" of 4 gives {9, 8, 2, 3}, the
    // unread tail kept. "3, 2," counts 3 entries, the empty third giving 0, so {3, 2, 0, 3}. "x"
    // also reads as 0. A wrong count or an unknown texture leaves the entry untouched.
    const struct {
        const char* name;
        std::string text;
        std::string warning;
        std::vector<std::int16_t> first;
    } cases[] = {
        {"texture not in the file",
         replaced(second, "NAME=Adba", "NAME=nope"),
         "Warning! Object 4 (board) Texture nope not in ravfile. Skipping textures",
         {0, 1, 2, 3}},
        {"order count mismatch",
         replaced(second, boardFirst, "Adba\r\n\t\t\tORDERCOUNT=5\r\n\t\t\tORDER=9, 9, 9, 9, 9"),
         "Warning! Object 4 (board) Textfile has 5 order entries, the rav 4. Skipping order "
         "entries",
         {0, 1, 2, 3}},
        {"short order list",
         replaced(second, boardFirst, "Adba\r\n\t\t\tORDERCOUNT=4\r\n\t\t\tORDER=9, 8"),
         "Warning! Object 4 (board) has 2 order entries, 4 were expected. Skipping rest",
         {9, 8, 2, 3}},
        {"list ending in a comma",
         replaced(second, boardFirst, "Adba\r\n\t\t\tORDERCOUNT=4\r\n\t\t\tORDER=3, 2,"),
         "Warning! Object 4 (board) has 3 order entries, 4 were expected. Skipping rest",
         {3, 2, 0, 3}},
        {"item that is no number",
         replaced(second, boardFirst, "Adba\r\n\t\t\tORDERCOUNT=4\r\n\t\t\tORDER=9, x, 8"),
         "Warning! Object 4 (board) has 3 order entries, 4 were expected. Skipping rest",
         {9, 0, 8, 3}},
        {"empty order list",
         replaced(second, boardFirst, "Adba\r\n\t\t\tORDERCOUNT=4\r\n\t\t\tORDER="),
         "Warning! Object 4 (board) has 0 order entries, 4 were expected. Skipping rest",
         {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorl::RAVfile rav = load(fixture("stadium.rav").string());
        EXPECT_EQ(importInto(rav, c.text), (std::vector<std::string>{kNullTexture, c.warning}));
        EXPECT_EQ(rav.GetObject(4)->indexLists[0], c.first);
        // The entry after the faulty one is still read, so only that entry was skipped.
        EXPECT_EQ(rav.GetObject(4)->indexLists[1], (std::vector<std::int16_t>{1, 1, 1, 1}));
    }
}

TEST(AsciiTextFilter, ImportTakesValuesAsTheLayoutPlacesThem) {
    const std::string base = exportText("stadium.rav", 29, 6);
    quorl::RAVfile rav = load(fixture("stadium.rav").string());
    // The name ends at the space, so "my seat" is read as "my" (checked below).
    std::string text = replaced(base, "NAME=seat", "NAME=my seat");
    // The line before an object's name is not read.
    text = replaced(text, "Object 3:", "the seat follows");
    // Texture names are found ignoring case; numbers may carry a sign; a longer colour gives
    // its last six digits, lower case included.
    text = replaced(text, "NAME=tp01", "NAME=TP00");
    text = replaced(text, "\t\t10.000000, 0.000000, 55.500000, 1.000000, 1.000000, C8C8C8",
                    "\t\t+11.5,-1, 2 ,0.5, 0.25,  FF12ab34");
    // A line with fewer values keeps the others.
    text = replaced(text, "\t\t10.000000, 20.000000, 55.500000, 1.000000, 0.000000, C8C8C8",
                    "\t\t4.5, 5.5");
    EXPECT_EQ(importInto(rav, text), std::vector<std::string>{kNullTexture});
    const quorl::RAVobject& seat = *rav.GetObject(3);
    EXPECT_EQ(seat.name, "my");
    EXPECT_EQ(seat.orders[0].textureRecord, rav.GetTexture(0)->recordOffset);
    EXPECT_EQ(seat.vertices[1].x, 11.5f);
    EXPECT_EQ(seat.vertices[1].y, -1.0f);
    EXPECT_EQ(seat.vertices[1].z, 2.0f);
    EXPECT_EQ(seat.uvs[1].u, 0.5f);
    EXPECT_EQ(seat.uvs[1].v, 0.25f);
    // From FF12ab34 the last six digits give 12, ab, 34 as red, green and blue.
    EXPECT_EQ(seat.colours[1].red, 0x12);
    EXPECT_EQ(seat.colours[1].green, 0xAB);
    EXPECT_EQ(seat.colours[1].blue, 0x34);
    // The two digits before them go to `extra`.
    EXPECT_EQ(seat.colours[1].extra, 0xFF);
    EXPECT_EQ(seat.vertices[2].x, 4.5f);
    EXPECT_EQ(seat.vertices[2].y, 5.5f);
    EXPECT_EQ(seat.vertices[2].z, 55.5f);
    EXPECT_EQ(seat.uvs[2].u, 1.0f);
    EXPECT_EQ(seat.colours[2].red, 0xC8);
}

TEST(AsciiTextFilter, ImportOfTextWithoutCoordinatesReadsPlacementsAndColours) {
    // Flags 20 give a text without coordinates, per this test's name.
    const std::string text = exportText("stadium.rav", 20, 6);
    quorl::RAVfile rav = load(fixture("stadium.rav").string());
    quorl::RAVobject& board = *rav.GetObject(4);
    board.uvs[1] = {9, 9};
    board.colours[0] = {1, 1, 1, 0x7F};
    // These three changes show which values the import restores and which it leaves.
    board.vertices[0].x = 5;
    EXPECT_EQ(importInto(rav, text), std::vector<std::string>{kNullTexture});
    EXPECT_EQ(board.uvs[1].u, 1.0f);
    // The six-decimal text parses to the same float as 0.33f.
    EXPECT_EQ(board.uvs[1].v, 0.33f);
    EXPECT_EQ(board.colours[0].blue, 0xFF);
    EXPECT_EQ(board.colours[0].green, 0x80);
    EXPECT_EQ(board.colours[0].red, 0x00);
    // x is not in the text, so the changed value stays.
    EXPECT_EQ(board.vertices[0].x, 5.0f);
}

TEST(AsciiTextFilter, ImportFailures) {
    TempDir dir;
    quorl::RAVfile rav = load(fixture("stadium.rav").string());
    quorl::AsciiTextFilter filter;
    Log log;
    filter.SetOutput(log.callback());
    log.lines.clear();
    // An empty path fails without a message.
    EXPECT_FALSE(filter.Import("", &rav));
    // The file exists, so only the null target makes the next import fail.
    writeFile(dir / "in.txt", "EXMODE=3\r\n");
    EXPECT_FALSE(filter.Import((dir / "in.txt").string(), nullptr));
    EXPECT_TRUE(log.lines.empty());
    const std::string missing = (dir / "missing.txt").string();
    // A missing file fails with a level-1 message naming its path.
    EXPECT_FALSE(filter.Import(missing, &rav));
    EXPECT_EQ(log.lines,
              (std::vector<std::pair<std::string, int>>{{"Error opening " + missing, 1}}));
}

TEST(AsciiTextFilter, SettingsAndNames) {
    quorl::AsciiTextFilter filter;
    EXPECT_STREQ(filter.GetName(), "ASCII Text filter");
    EXPECT_STREQ(filter.GetFileMask(), "ASCII files (*.txt, *.asc)|*.txt;*.asc|");
    // The defaults: flags 3 and accuracy 6.
    EXPECT_EQ(filter.flags(), 3);
    EXPECT_EQ(filter.accuracy(), 6);
    Log log;
    filter.SetOutput(log.callback());
    // Attaching an output announces itself on that output at level 0.
    EXPECT_EQ(log.lines, (std::vector<std::pair<std::string, int>>{
                             {"Output from ASCII Text filter rerooted to this output", 0}}));

    const struct {
        const char* text;
        int accuracy;
    } cases[] = {{"40", 32}, {"", 0}, {"2", 2}, {"12abc", 12}, {"99999999999", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 29 | 64 is 93, yet flags end up 29: bit 64 is not kept.
        filter.ApplySettings(29 | 64, c.text);
        EXPECT_EQ(filter.accuracy(), c.accuracy);
        EXPECT_EQ(filter.flags(), 29);
    }

    // Without a dialog nothing changes; Cancel changes nothing; OK applies.
    filter.Configure();
    EXPECT_EQ(filter.flags(), 29);
    int shownFlags = -1;
    std::string shownText;
    // The dialog receives the current flags and the accuracy as text; returning false cancels.
    filter.SetSettingsDialog([&](int& flags, std::string& text) {
        shownFlags = flags;
        shownText = text;
        return false;
    });
    filter.Configure();
    EXPECT_EQ(shownFlags, 29);
    // "32" is the accuracy the last case above left.
    EXPECT_EQ(shownText, "32");
    // Returning true applies what the dialog set: flags 31 and accuracy 3.
    filter.SetSettingsDialog([](int& flags, std::string& text) {
        flags = 31;
        text = std::string(1, '3');
        return true;
    });
    filter.Configure();
    EXPECT_EQ(filter.flags(), 31);
    EXPECT_EQ(filter.accuracy(), 3);
}

} // namespace
