// Robustness of the FSH directory, the Lightwave import and the DesignWorkshop import:
// truncated and corrupted copies of their fixtures never crash or read out of bounds, and each
// call either fails with its message or completes; special files and huge files given to
// every Quorl reader are refused at once.
#include "quorl/DesignWorkshopFilter.h"
#include "quorl/FSHfile.h"
#include "quorl/LightwaveFilter.h"
#include "quorl/QuorlCommands.h"
#include "quorl/RavTools.h"
#include "tests/quorl/quorl_test_support.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using quorltest::fixture;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

/// Every prefix of the bytes, then copies with one byte changed at a time.
template <class Check>
void forEachDamagedCopy(const std::string& bytes, Check check) {
    // Prefixes run from length 0 to one byte short of the whole, so the intact file is never
    // passed; a 100-byte input gives 100 prefixes.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size));
        check(bytes.substr(0, size));
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Each byte is set to these four values in turn, even where it already held that value, so
        // a 100-byte input adds 400 copies to its 100 prefixes.
        for (const unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
            std::string copy = bytes;
            copy[at] = static_cast<char>(value);
            check(copy);
        }
    }
}

// Every FSH fixture and each damaged copy of it is read. A failed read must log exactly one line
// and keep no entries; a read that succeeds is then made into a TPL with every entry chosen.
TEST(QuorlReadersRobust, FshDirectoryAndTplLayout) {
    TempDir dir;
    const auto path = dir / "case.fsh";
    for (const char* name : {"abc.fsh", "ten.fsh", "too_large.fsh"}) {
        SCOPED_TRACE(name);
        forEachDamagedCopy(readFile(fixture(name)), [&](const std::string& bytes) {
            writeFile(path, bytes);
            Log log;
            quorl::FSHfile fsh;
            fsh.SetOutput(log.callback());
            // Drops anything logged during construction or SetOutput, so the count below covers
            // only Read.
            log.lines.clear();
            if (!fsh.Read(path.string())) {
                ASSERT_EQ(log.lines.size(), 1u);
                EXPECT_TRUE(fsh.entries.empty());
                return;
            }
            // A successful read may list only as many entries as fit: 16 bytes plus 8 per entry
            // must lie within the bytes given.
            ASSERT_LE(16 + 8 * fsh.entries.size(), bytes.size());
            quorl::RavTools tools;
            tools.SetOutput(log.callback());
            // The picker marks every entry as chosen without asking, so CreateTpl walks the whole
            // directory of the damaged copy.
            tools.SetImagePicker([](quorl::ImageSelection& s) {
                s.chosen.assign(s.entryNames.size(), 1);
                s.entryCount = static_cast<int>(s.chosen.size());
                return true;
            });
            tools.CreateTpl(&fsh);
        });
    }
}

TEST(QuorlReadersRobust, LightwaveImport) {
    TempDir dir;
    const auto path = dir / "case.lwo";
    std::vector<std::string> inputs;
    for (const char* name : {"triangle_first.lwo", "point_past_end.lwo"})
        inputs.push_back(readFile(fixture(name)));
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    // The RAV file is read once and shared by every import below, so a refusal that altered
    // vertices would show in the comparisons.
    ASSERT_TRUE(rav.Read(fixture("q7.rav").string(), platform::LockMode::Shared));
    for (const std::string& input : inputs) {
        forEachDamagedCopy(input, [&](const std::string& bytes) {
            writeFile(path, bytes);
            quorl::LightwaveFilter filter;
            filter.SetOutput(log.callback());
            log.lines.clear();
            std::vector<std::vector<quorl::RAVvertex>> before;
            // The snapshot is taken anew before each import, since a successful import may have
            // moved vertices.
            for (const auto& o : rav.objects)
                before.push_back(o.vertices);
            const bool ok = filter.Import(path.string(), &rav);
            // A copy cut short is refused; a refusal says why and leaves every vertex.
            if (bytes.size() < input.size()) {
                EXPECT_FALSE(ok);
            }
            if (ok) {
                // An import can only succeed when bytes 0 to 3 still read FORM and bytes 8 to 11
                // read LWOB.
                EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(8, 4), "FORMLWOB");
            } else {
                ASSERT_FALSE(log.lines.empty());
                // A refusal must end with a message at level 1.
                EXPECT_EQ(log.lines.back().second, 1);
            }
            // Holds after success and after refusal: the points kept match the count the filter
            // reports.
            ASSERT_EQ(filter.points.size(), static_cast<std::size_t>(filter.pointCount));
            ASSERT_EQ(rav.objects.size(), 5u);
            for (std::size_t i = 0; i < rav.objects.size(); ++i) {
                ASSERT_EQ(rav.objects[i].vertices.size(), 4u);
                // Because !ok is part of the loop condition, vertices are compared only after a
                // refusal; a success may change them.
                for (std::size_t k = 0; k < 4 && !ok; ++k) {
                    EXPECT_EQ(rav.objects[i].vertices[k].x, before[i][k].x);
                    EXPECT_EQ(rav.objects[i].vertices[k].y, before[i][k].y);
                    EXPECT_EQ(rav.objects[i].vertices[k].z, before[i][k].z);
                }
            }
        });
    }
    // Third-party samples, cut at every 7th byte.
    const std::filesystem::path samples = "/usr/share/assimp/models/LWO/LWOB";
    if (!std::filesystem::is_directory(samples))
        return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
        if (entry.path().extension() != ".lwo")
            continue;
        const std::string bytes = readFile(entry.path());
        // Steps of 7 bytes keep the number of imports per sample small; the whole file is never
        // passed.
        for (std::size_t size = 0; size < bytes.size(); size += 7) {
            writeFile(path, bytes.substr(0, size));
            quorl::LightwaveFilter filter;
            filter.SetOutput(log.callback());
            filter.Import(path.string(), &rav);
        }
    }
}

// Files that are no LWOB object, end inside a chunk or hold no usable quad fail the import
// with their messages, and the RAV file keeps every byte.
TEST(QuorlReadersRobust, LightwaveRefusalsKeepTheRavFile) {
    TempDir dir;
    const std::string rav = (dir / "stadium.rav").string();
    std::filesystem::copy_file(fixture("stadium.rav"), rav);
    const std::string before = readFile(rav);
    const std::string good = readFile(fixture("triangle_first.lwo"));
    // Writes a size as four bytes, most significant first, as IFF chunk headers need.
    const auto be32 = [](std::size_t n) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>(n >> shift & 0xFF);
        return out;
    };
    const auto chunk = [&](const char* id, const std::string& body) {
        // A chunk is its four-character id, then the body's size, then the body, with no padding
        // added.
        return id + be32(body.size()) + body;
    };
    const auto lwob = [&](const std::string& chunks) {
        // The FORM size counts the four bytes of the LWOB type plus all the chunks.
        return "FORM" + be32(4 + chunks.size()) + "LWOB" + chunks;
    };
    // The odd-sized chunk and the seven points of the good file.
    const std::string points = good.substr(12, good.find("POLS") - 12);
    const std::string triangle("\0\x03\0\x06\0\0\0\x01\0\x01", 10);
    const std::string quadNamingPoint7("\0\x04\0\x00\0\x01\0\x07\0\x02\0\x01", 12);
    // Six bytes, half the length of the quad above, so the only polygon in its POLS chunk is cut
    // short.
    const std::string quadCutByItsChunk("\0\x04\0\x00\0\x01", 6);
    // In missing_point_only, the triangle is skipped as not a rectangle and the quad as naming
    // point 7, past the seven points 0 to 6. With no polygon left, the import fails.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> messages; // %s stands for the file's path
    } cases[] = {
        {"form_without_chunks.lwo",
         readFile(fixture("form_without_chunks.lwo")),
         {"%s is not a valid IFF Lightwave file (its form type is not LWOB)"}},
        {"pols_chunk_cut.lwo",
         readFile(fixture("pols_chunk_cut.lwo")),
         {"%s ends inside its POLS chunk. Nothing imported"}},
        {"chunk_past_end.lwo",
         readFile(fixture("chunk_past_end.lwo")),
         {"%s ends inside its POLS chunk. Nothing imported"}},
        {"cut_before_pols.lwo",
         good.substr(0, good.find("POLS")),
         {"%s ends inside its FORM chunk. Nothing imported"}},
        {"no_chunks.lwo", lwob(""), {"%s holds no four-sided polygons. Nothing imported"}},
        {"missing_point_only.lwo",
         lwob(points + chunk("POLS", triangle + quadNamingPoint7)),
         {"Object 0 is not a Q7 Object (not a rectangle)... skipping",
          "Object 1 names a point that is not in the file... skipping",
          "%s holds no four-sided polygons. Nothing imported"}},
        {"polygon_past_its_chunk.lwo",
         lwob(points + chunk("POLS", quadCutByItsChunk)),
         {"Object 0 runs past the end of its POLS chunk... skipping",
          "%s holds no four-sided polygons. Nothing imported"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        writeFile(path, c.bytes);
        quorl::LightwaveFilter filter;
        quorl::RAVfile file;
        Log log;
        file.SetOutput(log.callback());
        filter.SetOutput(log.callback());
        log.lines.clear();
        // ImportToRav is given the RAV path and the LWO path, and must refuse every case.
        EXPECT_FALSE(quorl::ImportToRav(file, filter, rav, path.string(), log.callback()));
        std::vector<std::pair<std::string, int>> want;
        for (std::string m : c.messages) {
            if (const auto at = m.find("%s"); at != std::string::npos)
                m.replace(at, 2, path.string());
            want.emplace_back(m, 1);
        }
        // Every refusal ends with this line after the filter's own messages.
        want.emplace_back("Error while importing data", 1);
        // The comparison is exact, so each message must appear once, in this order, at level 1.
        EXPECT_EQ(log.lines, want);
        // The RAV copy must keep every byte after each refusal.
        EXPECT_EQ(readFile(rav), before);
    }
}

TEST(QuorlReadersRobust, DesignWorkshopImport) {
    TempDir dir;
    const auto path = dir / "case.dw";
    const std::string text = readFile(fixture("q7.dw"));
    // The header is never read back: damage the material list and the polylines.
    const std::size_t from = text.find("numMaterials:");
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    ASSERT_TRUE(rav.Read(fixture("q7.rav").string(), platform::LockMode::Shared));
    // One filter serves every copy, so any state left by one import meets the next.
    quorl::DesignWorkshopFilter filter;
    filter.SetOutput(log.callback());
    forEachDamagedCopy(text.substr(from), [&](const std::string& tail) {
        writeFile(path, text.substr(0, from) + tail);
        log.lines.clear();
        const bool ok = filter.Import(path.string(), &rav);
        if (!ok) {
            // A refused import must end its log with the fatal-error line.
            EXPECT_EQ(log.lines.back().first, "Fatal error - aborting");
        }
        // Whatever the outcome, each object keeps exactly four vertices.
        for (const auto& o : rav.objects)
            ASSERT_EQ(o.vertices.size(), 4u);
    });
}

// A pipe, a link to /dev/zero, a folder or a 200 GB sparse file where a Quorl command expects its
// RAV file, FSH archive or text: refused at once with the reader's own message (for the huge
// file, that it is too large), in little memory, and the RAV file is left as it was. Run through
// the bounded runner, so a reader that blocks fails instead of hanging the test.
TEST(QuorlReadersRobust, SpecialAndHugeInputsAreRefusedAtOnce) {
    enum class Kind { Fifo, DevZero, Folder, Huge };
    const struct {
        const char* input;
        std::vector<std::string> args; // IN stands for the input
        std::string special;           // the message for a special file, @ for the input
        std::string huge;              // the message for the huge file
    } cases[] = {
        {"in.rav",
         {"rav-info", "IN"},
         "ERROR|Error opening @\n",
         "ERROR|@ is too large for a RAV file\n"},
        {"in.rav",
         {"rav-move", "IN", "1", "2", "3"},
         "ERROR|Error opening @\n",
         "ERROR|@ is too large for a RAV file\n"},
        {"in.fsh",
         {"fsh-info", "IN"},
         "INFO|Can't open @ for reading\n",
         "ERROR|@ is too large for an FSH file\n"},
        {"in.fsh",
         {"fsh-tpl", "IN", "--select", "1"},
         "INFO|Can't open @ for reading\n",
         "ERROR|@ is too large for an FSH file\n"},
        {"in.fsh",
         {"fsh-import-names", "t.rav", "IN", "--select", "1"},
         "INFO|Can't open @ for reading\n",
         "ERROR|@ is too large for an FSH file\n"},
        {"in.txt",
         {"rav-import-ascii", "IN", "t.rav"},
         "ERROR|Error opening @\n",
         "ERROR|@ is too large to import\n"},
        {"in.txt",
         {"rav-import-dw", "IN", "t.rav"},
         "ERROR|Error opening @\n",
         "ERROR|@ is too large to import\n"},
        {"in.lwo",
         {"rav-import-lwo", "IN", "t.rav"},
         "ERROR|Error opening @\n",
         "ERROR|@ is too large to import\n"},
    };
    // Read once; each case writes it afresh as t.rav in its own temporary folder.
    const std::string rav = readFile(fixture("stadium.rav"));
    for (const Kind kind : {Kind::Fifo, Kind::DevZero, Kind::Folder, Kind::Huge}) {
        for (const auto& c : cases) {
            // The kind shows as its number in declaration order: 0 pipe, 1 /dev/zero, 2 folder, 3
            // huge.
            SCOPED_TRACE(c.args[0] + " on kind " + std::to_string(static_cast<int>(kind)));
            TempDir dir;
            writeFile(dir / "t.rav", rav);
            if (kind == Kind::Huge) {
                writeFile(dir / c.input, "");
                std::error_code ec;
                // 200 shifted left by 30 is 214748364800 bytes, or 200 GiB; resize_file extends
                // the empty file without writing that data where the filesystem allows sparse
                // files.
                std::filesystem::resize_file(dir / c.input, std::uintmax_t{200} << 30, ec);
                // Huge is the last kind in the loop, so a skip here ends the test only after the
                // three special kinds have run for every case.
                if (ec)
                    GTEST_SKIP() << "no sparse file of 200 GB here: " << ec.message();
            } else {
                // Puts a pipe, a link to /dev/zero or a folder at the name where the command
                // expects its input.
                testsupport::makeSpecialFile(kind == Kind::Fifo ? testsupport::SpecialFile::Fifo
                                             : kind == Kind::DevZero
                                                 ? testsupport::SpecialFile::DevZero
                                                 : testsupport::SpecialFile::Folder,
                                             dir / c.input);
            }
            std::vector<std::string> args = c.args;
            // The name is relative and resolves inside the temporary folder, because the program
            // runs there.
            std::replace(args.begin(), args.end(), std::string("IN"), std::string(c.input));
            const auto run = testsupport::runProgramFor(
                std::chrono::seconds(20), testsupport::binDir() / "coretool", args, dir.path());
            // ended is false when the program did not finish within 20 seconds.
            ASSERT_TRUE(run.ended) << "still running after 20 s";
            EXPECT_NE(run.exitCode, 0);
            // Peak resident memory must stay below 100 MB (102400 KB), showing the reader refused
            // the input without loading it.
            EXPECT_LT(run.maxResidentKb, 100 * 1024);
            std::string message = kind == Kind::Huge ? c.huge : c.special;
            // Each message holds one @, which is replaced by the input's name as given on the
            // command line.
            message.replace(message.find('@'), 1, c.input);
            EXPECT_NE(run.out.find(message), std::string::npos) << run.out << run.err;
            // Even when a command failed on its input, t.rav must be left unchanged.
            EXPECT_EQ(readFile(dir / "t.rav"), rav);
        }
    }
}

} // namespace
