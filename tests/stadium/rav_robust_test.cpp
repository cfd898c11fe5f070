// The RAV text reader and the quad builders on cut and spoiled copies of the RAV fixtures:
// each read gives a complete document or a message and the empty document, and whatever is
// read imports without reading outside the data.
#include "stadium/OIFOps.h"
#include "stadium/RAVOps.h"
#include "stadium/RhinoScript.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

using namespace stadium;

namespace {

// Under tests/data: ours, and two of Quorl's own exports.
const char* const kFixtures[] = {"stadium/rav_layout.txt",
                                 "stadium/crowd_rows.txt",
                                 "stadium/quad_with_three_vertices.txt",
                                 "quorl/crowd_29_6.txt", "quorl/stadium_29_2.txt"};

// The lines as the file reader gives them: split at LF, a CR before it dropped.
std::vector<std::string> linesOf(const std::string& text) {
    // Splitting in memory the same way lets parseRavText see the lines a read from disk would
    // give. For example, "a\r\nb\n" gives {"a", "b"}: a final LF adds no empty line because the
    // loop stops at text.size().
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// Each count field must equal the length of the vector it describes, at document, object and
// texture-entry level. A reader that stopped partway would leave a count larger than its vector.
void expectComplete(const RavDocument& doc) {
    ASSERT_EQ(doc.objectCount, static_cast<std::int16_t>(doc.objects.size()));
    for (const RavObject& o : doc.objects) {
        ASSERT_EQ(o.vertexCount, static_cast<std::int16_t>(o.vertices.size()));
        ASSERT_EQ(o.textureCount, static_cast<std::int16_t>(o.textures.size()));
        for (const RavOrder& t : o.textures)
            ASSERT_EQ(t.indexCount, static_cast<std::int16_t>(t.indices.size()));
    }
}

// Every builder on a copy of the document: a refusal or new parts, never a crash.
void importAll(const RavDocument& doc) {
    NoEditorServices editor;
    myOps::RandomSource random(1);
    Project project;
    project.oif = OIFOps::newEmptyOif();
    // Each builder gets its own copy, so a builder that alters the document it is given cannot
    // change what the next one sees.
    RavDocument crowds = doc, boards = doc, banners = doc;
    RAVOps::importRavCrowds(project, crowds, true, 250, random);
    RAVOps::importRavAdboards(project, boards, editor);
    RAVOps::importRavBanners(project, banners, editor);
    // The bound for every index is the part's own vertexCount, so an index of -1, or one equal to
    // vertexCount, fails even when the import itself returned normally.
    for (const OIFPart& part : project.oif.parts) {
        for (const std::int16_t index : part.indices)
            ASSERT_TRUE(index >= 0 && index < part.vertexCount);
    }
}

class RavRobust : public testsupport::ScriptedTest {
protected:
    void SetUp() override { ui.lenient = true; }
};

} // namespace

TEST_F(RavRobust, EveryPrefixReadsWholeOrIsRefused) {
    testsupport::TempDir dir;
    for (const char* name : kFixtures) {
        const std::string text = testsupport::readFile(testsupport::testDataDir() / name);
        ASSERT_FALSE(text.empty()) << name;
        // n runs up to text.size() inclusive, so both the empty file and the whole file are read;
        // a 100-byte fixture gives 101 reads.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            SCOPED_TRACE(testing::Message() << name << " cut to " << n << " bytes");
            testsupport::writeFile(dir / "cut.txt", text.substr(0, n));
            // Cleared before each read so that a message left from an earlier cut is not taken as
            // this read's refusal.
            ui.messages.clear();
            const RavDocument doc = RAVOps::readRavText(dir / "cut.txt");
            // A refusal must be exactly one message and leave the default RavDocument; without a
            // message, the document must be complete and must import.
            if (!ui.messages.empty()) {
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].title, "VORN Pitchwright");
                EXPECT_EQ(doc, RavDocument{});
                continue;
            }
            expectComplete(doc);
            importAll(doc);
        }
    }
}

TEST_F(RavRobust, SpoiledBytesReadWholeOrAreRefused) {
    // Every byte of every fixture is replaced in turn by each of these, so numbers, item
    // separators, the key separator and line breaks all get broken somewhere.
    const char spoilers[] = {'9', '-', ',', '\n', '=', 'F', '.', ' ', '\0', '\xFF'};
    for (const char* name : kFixtures) {
        const std::string text = testsupport::readFile(testsupport::testDataDir() / name);
        for (std::size_t at = 0; at < text.size(); ++at) {
            for (const char spoiler : spoilers) {
                std::string spoiled = text;
                spoiled[at] = spoiler;
                SCOPED_TRACE(testing::Message()
                             << name << " byte " << at << " = " << static_cast<int>(spoiler));
                // parseRavText runs on lines split in memory, so the many spoiled copies need no
                // temporary file each.
                const auto result = RAVOps::parseRavText(linesOf(spoiled));
                if (!result.document) {
                    EXPECT_FALSE(result.error.empty());
                    continue;
                }
                expectComplete(*result.document);
                importAll(*result.document);
                // Stops the whole test at the first fatal failure; with every fixture byte times
                // ten spoilers, going on would repeat one failure many times.
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST_F(RavRobust, CountsFarBeyondTheText) {
    // Each case gives a count, up to the 16-bit limit 32767, that the lines behind it cannot back,
    // or a number that is not an ordinary integer.
    const std::vector<std::vector<std::string>> hostile = {
        {"EXMODE=29", "OBJECTS=32767"},
        {"EXMODE=29", "OBJECTS=1", "Object 0:", "NAME=a", "VERTEXES=32767", "1,2,3,4,5,FF"},
        {"EXMODE=29", "OBJECTS=1", "Object 0:", "NAME=a", "VERTEXES=0", "TEXTURES=32767", "NAME=t",
         "ORDERCOUNT=32767", "ORDER=1"},
        {"EXMODE=1e300", "OBJECTS=1"},
        {"EXMODE=29", "OBJECTS=nan"},
        {"EXMODE=29", "OBJECTS=1", "Object 0:", "NAME=a", "VERTEXES=1", ",,,,,"},
    };
    for (const auto& lines : hostile) {
        // lines.back() differs from case to case, so it identifies the failing case in the trace.
        SCOPED_TRACE(lines.back());
        const auto result = RAVOps::parseRavText(lines);
        if (result.document) {
            expectComplete(*result.document);
            importAll(*result.document);
        } else {
            EXPECT_FALSE(result.error.empty());
        }
    }
}

TEST_F(RavRobust, RhinoScriptWriterTakesWholeTextsOrNone) {
    // Quorl's export of a crowd file, cut and spoiled: a script or a line number, never a
    // read outside the lines.
    const std::string text =
        testsupport::readFile(testsupport::testDataDir() / "stadium/rhino_crowd_29.txt");
    ASSERT_FALSE(text.empty());
    // A script must come only with bad == 0. A refusal must set bad to a line at most one past the
    // last, which is how text that ends early is reported.
    const auto check = [](const std::vector<std::string>& lines) {
        std::size_t bad = 0;
        const auto script = RhinoScript::scriptFromRavText(lines, "t\\", bad);
        EXPECT_NE(script.has_value(), bad != 0);
        EXPECT_LE(bad, lines.size() + 1);
    };
    // Every prefix from 0 bytes to the whole text, the same cut pattern as the prefix test above.
    for (std::size_t n = 0; n <= text.size(); ++n)
        check(linesOf(text.substr(0, n)));
    const char spoilers[] = {'9', '-', ',', '\n', 'e', '.', ' ', '\0', '\xFF'};
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const char spoiler : spoilers) {
            std::string spoiled = text;
            spoiled[at] = spoiler;
            check(linesOf(spoiled));
        }
    }
    // Object counts beyond 16 bits, in exponent form, negative and not a number, each followed by
    // one empty object, must still give a script or a line number.
    for (const char* count : {"OBJECTS=4000000000", "OBJECTS=1e300", "OBJECTS=-5", "OBJECTS=nan"})
        check({"EXMODE=29", count, "Object 0:", "\tNAME=a", "\tVERTEXES=0", "\tTEXTURES=0"});
}
