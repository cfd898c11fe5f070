// pixvat's outputs under faults: a folder where no file can be made, renames that fail, file
// systems that cannot swap names or link files, and signals in the middle of a write. Every run
// leaves each target old or complete and new, and no hidden file behind.
#include "tests/pixvat/formats/io_test_support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> hiddenNamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& name : namesIn(folder))
        if (name.starts_with("."))
            names.insert(name);
    return names;
}

// pixvat with the file-system shim preloaded and the environment given.
testsupport::RunResult runShimmed(const std::vector<std::string>& args, const fs::path& dir,
                                  std::vector<std::string> env) {
    env.push_back("LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string());
    return testsupport::runProgram(testsupport::binDir() / "pixvat", args, dir, env);
}

// The file systems the writers meet: one that swaps names, one that cannot, and one that can
// neither swap names nor link files.
const struct {
    const char* name;
    std::vector<std::string> env;
} kFileSystems[] = {
    {"names swapped", {}},
    {"no swap", {"PW_SHIM_NOEXCHANGE=1"}},
    {"no swap, no links", {"PW_SHIM_NOEXCHANGE=1", "PW_SHIM_NOLINK=1"}},
};

// A 600 x 600 colour picture: a write of about a megabyte.
void writeBigPicture(const fs::path& path) {
    std::string bytes = "P6\n600 600\n255\n";
    for (int i = 0; i < 600 * 600 * 3; ++i)
        bytes.push_back(static_cast<char>((i * 7) & 255));
    testsupport::writeFile(path, bytes);
}

// Where no file can be made beside the target (a folder the user may not write, the file itself
// writable) the write is refused with the folder and the reason, and the old file stays; it is
// never written in place.
TEST(OutputSafety, AFolderWithoutRoomForATemporaryFileRefusesTheWrite) {
    testsupport::TempDir temp;
    const fs::path out = temp / "out";
    fs::create_directory(out);
    writeBigPicture(temp / "in.ppm");
    testsupport::writeFile(out / "o.bmp", "OLD IMAGE, keep me\n");
    ::chmod((out / "o.bmp").c_str(), 0666);
    std::vector<std::string> args = {(testsupport::binDir() / "pixvat").string(), "-output",
                                     "o.bmp", "-bmp", "../in.ppm"};
    std::string program = args.front();
    if (::geteuid() == 0) {
        // Root may write any folder: run as the user nobody, as the folder's owner, then
        // take away the folder's write permission.
        ASSERT_EQ(::chown(temp.path().c_str(), 65534, 65534), 0);
        for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        program = "setpriv";
    } else {
        args.erase(args.begin());
    }
    ::chmod(temp.path().c_str(), 0755);
    ::chmod(out.c_str(), 0555);
    const auto r = testsupport::runProgram(program, args, out);
    ::chmod(out.c_str(), 0755);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("Can not open file o.bmp! (can not make a file in " + out.string() + ": " +
                         std::strerror(EACCES) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::readFile(out / "o.bmp"), "OLD IMAGE, keep me\n");
    EXPECT_EQ(namesIn(out), std::set<std::string>{"o.bmp"});
}

// The Analyze image and header are one set: when the header cannot be put in place the image
// goes back too, on every file system; where even putting back fails, the message says where
// the old header is.
TEST(OutputSafety, TheAnalyzePairIsPutInPlaceAsOneSet) {
    for (const auto& system : kFileSystems) {
        SCOPED_TRACE(system.name);
        testsupport::TempDir temp;
        const auto gray = iotest::fixture("gray8_comments.pgm").string();
        const auto colour = iotest::fixture("bmp24.bmp").string();
        ASSERT_EQ(iotest::runPixvat({"-output", "o.hdr", "-avw", gray}, temp.path()).exitCode, 0);
        const std::string oldHeader = testsupport::readFile(temp / "o.hdr");
        const std::string oldImage = testsupport::readFile(temp / "o.img");
        auto env = system.env;
        env.push_back("PW_SHIM_FAIL_RENAME_TO=o.hdr");
        env.push_back("PW_SHIM_FAIL_ONCE=1");
        auto r = runShimmed({"-output", "o.hdr", "-avw", colour}, temp.path(), env);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.err.find("o.hdr -- Can not replace the file (" +
                             std::string(std::strerror(EIO)) + ")!"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(testsupport::readFile(temp / "o.hdr"), oldHeader);
        EXPECT_EQ(testsupport::readFile(temp / "o.img"), oldImage);
        EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"o.hdr", "o.img"}));

        r = runShimmed({"-output", "o.hdr", "-avw", colour}, temp.path(), system.env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(testsupport::readFile(temp / "o.img"), oldImage);
        EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"o.hdr", "o.img"}));
    }

    // Every rename onto the header fails, the one that would put it back too.
    testsupport::TempDir temp;
    ASSERT_EQ(iotest::runPixvat(
                  {"-output", "o.hdr", "-avw", iotest::fixture("gray8_comments.pgm").string()},
                  temp.path())
                  .exitCode,
              0);
    const std::string oldHeader = testsupport::readFile(temp / "o.hdr");
    const auto r =
        runShimmed({"-output", "o.hdr", "-avw", iotest::fixture("bmp24.bmp").string()}, temp.path(),
                   {"PW_SHIM_NOEXCHANGE=1", "PW_SHIM_NOLINK=1", "PW_SHIM_FAIL_RENAME_TO=o.hdr"});
    EXPECT_EQ(r.exitCode, 255);
    const auto hidden = hiddenNamesIn(temp.path());
    ASSERT_EQ(hidden.size(), 1u);
    const fs::path kept = temp / *hidden.begin();
    EXPECT_EQ(testsupport::readFile(kept), oldHeader);
    EXPECT_NE(r.err.find("; the old o.hdr could not be put back and is now " + *hidden.begin()),
              std::string::npos)
        << r.err;
}

// One file per slice: a slice that cannot be put in place takes the others back on every file
// system, and a signal while they are put in place waits until all of them stand.
TEST(OutputSafety, SliceSetsKeepTheOldFilesOnEveryFileSystem) {
    const std::vector<std::string> args = {"-iraw", "8",       "8",     "4",    "0",      "0",
                                           "0",     "-output", "v.png", "-png", "vol.raw"};
    const auto setUp = [](const testsupport::TempDir& temp) {
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<char>(i));
        testsupport::writeFile(temp / "vol.raw", bytes);
        for (int i = 0; i < 4; ++i) {
            const std::string number = std::to_string(i);
            testsupport::writeFile(temp / ("v" + number + ".png"), "OLD slice " + number);
        }
    };
    const std::set<std::string> names = {"v0.png", "v1.png", "v2.png", "v3.png", "vol.raw"};
    for (const auto& system : kFileSystems) {
        SCOPED_TRACE(system.name);
        testsupport::TempDir temp;
        setUp(temp);
        auto env = system.env;
        env.push_back("PW_SHIM_FAIL_RENAME_TO=v2.png");
        env.push_back("PW_SHIM_FAIL_ONCE=1");
        auto r = runShimmed(args, temp.path(), env);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.err.find("written successfully"), std::string::npos) << r.err;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(testsupport::readFile(temp / ("v" + std::to_string(i) + ".png")),
                      "OLD slice " + std::to_string(i));
        EXPECT_EQ(namesIn(temp.path()), names);

        // SIGTERM at the second rename: held until every slice stands, then the program ends.
        env = system.env;
        env.push_back("PW_SHIM_SIGNAL_AT_RENAME=2:" + std::to_string(SIGTERM));
        r = runShimmed(args, temp.path(), env);
        EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(testsupport::readFile(temp / ("v" + std::to_string(i) + ".png"))
                            .starts_with("\x89PNG"));
        EXPECT_EQ(namesIn(temp.path()), names);
    }
}

// A signal or the file size limit in the middle of a large write ends the program without a
// hidden file left behind, and the old file stays.
TEST(OutputSafety, SignalsInTheMiddleOfAWriteLeaveNoHiddenFile) {
    testsupport::TempDir temp;
    writeBigPicture(temp / "in.ppm");
    for (const char* name : {"o.tif", "o.bmp"})
        testsupport::writeFile(temp / name, "old");
    const std::set<std::string> names = {"in.ppm", "o.bmp", "o.tif"};
    // The file's stream writes in pieces of 64 KB: the 3rd write is well inside the image
    // (about 350 KB of LZW strips).
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const auto r = runShimmed({"-output", "o.tif", "-tif", "in.ppm"}, temp.path(),
                                  {"PW_SHIM_SIGNAL_AT_WRITE=3:" + std::to_string(sig)});
        EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
        EXPECT_EQ(testsupport::readFile(temp / "o.tif"), "old");
        EXPECT_EQ(namesIn(temp.path()), names);
    }
    // A file grown past the size limit: SIGXFSZ from the system.
    const auto r =
        testsupport::runProgram("prlimit",
                                {"--fsize=102400", (testsupport::binDir() / "pixvat").string(),
                                 "-output", "o.bmp", "-bmp", "in.ppm"},
                                temp.path());
    EXPECT_EQ(r.exitCode, 128 + SIGXFSZ) << r.err;
    EXPECT_EQ(testsupport::readFile(temp / "o.bmp"), "old");
    EXPECT_EQ(namesIn(temp.path()), names);
}

// A write that fails ends the run in every format pixvat writes (exit 255) with the writer's own
// message followed by the system's reason, and leaves the old files as they were. The failing
// writes answer EDQUOT, which nothing would guess. A picture of noise is too large, coded in any
// format, to wait in the stream's buffer: the failure meets the writer itself. A tiny one meets
// it only as the file is closed, and a movie whose write succeeded as it is put in place.
TEST(OutputSafety, FailedWritesNameTheirReasonInEveryFormat) {
    testsupport::TempDir temp;
    std::string noise = "P6\n600 600\n255\n";
    std::uint32_t state = 1;
    for (int i = 0; i < 600 * 600 * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<char>(state >> 24));
    }
    testsupport::writeFile(temp / "noise.ppm", noise);
    testsupport::writeFile(temp / "tiny.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
    const std::string failWrites = "PW_SHIM_FAIL_WRITES=" + std::to_string(EDQUOT);
    const std::string quota = std::string(" (") + std::strerror(EDQUOT) + ")";
    const auto writer = [&](const char* context, const char* name) {
        return std::string(context) + ": Warning, " + name + " -- Error occurs when writing!" +
               quota;
    };
    const struct {
        const char* output;
        const char* input;
        std::string env;
        std::string message;
    } cases[] = {
        {"o.bmp", "noise.ppm", failWrites, writer("BMPWriter", "o.bmp")},
        {"o.pgm", "noise.ppm", failWrites, writer("PGMWriter", "o.pgm")},
        {"o.ppm", "noise.ppm", failWrites, writer("PGMWriter", "o.ppm")},
        {"o.gif", "noise.ppm", failWrites, writer("GIFWriter", "o.gif")},
        {"o.jpg", "noise.ppm", failWrites, writer("JPEGWriter", "o.jpg")},
        {"o.png", "noise.ppm", failWrites, writer("PNGWriter", "o.png")},
        {"o.tif", "noise.ppm", failWrites,
         "TIFFWriter: Warning, o.tif -- Error occurs when writing scanline 0!" + quota},
        {"o.ps", "noise.ppm", failWrites, writer("PSWriter", "o.ps")},
        {"o.mit", "noise.ppm", failWrites, writer("MITWriter", "o.mit")},
        {"o.hdr", "noise.ppm", failWrites, writer("AVWWriter", "o.hdr")},
        {"o.txt", "noise.ppm", failWrites, writer("TXTWriter", "o.txt")},
        {"o.raw", "noise.ppm", failWrites, writer("RAWWriter", "o.raw")},
        // The movie's headers are sent as its first chunk's size is filled in.
        {"o.avi", "noise.ppm", failWrites,
         "PvAVIWriter::Open: Can not open file o.avi to write!" + quota},
        {"o.pgm", "tiny.pgm", failWrites, writer("PvImageReader::WriteFile", "o.pgm")},
        {"o.avi", "tiny.pgm", "PW_SHIM_FAIL_RENAME_TO=o.avi",
         std::string("PvAVIWriter::OutputCurrentFrame: Error occurs when writing AVI file! (") +
             std::strerror(EIO) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " from " + c.input + ", " + c.env);
        const fs::path target = temp / c.output;
        const fs::path pair = fs::path(target).replace_extension(".img");
        testsupport::writeFile(target, "OLD");
        if (target.extension() == ".hdr")
            testsupport::writeFile(pair, "OLD");
        const auto before = namesIn(temp.path());
        const auto r =
            runShimmed({"-negative", "-output", c.output, c.input}, temp.path(), {c.env});
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(target), "OLD");
        if (target.extension() == ".hdr") {
            EXPECT_EQ(testsupport::readFile(pair), "OLD");
        }
        EXPECT_EQ(namesIn(temp.path()), before);
    }
}

// A target whose name takes up all 255 bytes a name may have is written like any other.
TEST(OutputSafety, NamesOfUpTo255BytesAreWritten) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "in.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
    for (const std::size_t length : {248u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n').append(".bmp");
        testsupport::writeFile(temp / name, "old");
        const auto r = iotest::runPixvat({"-output", name, "-bmp", "in.pgm"}, temp.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(testsupport::readFile(temp / name).starts_with("BM"));
        EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"in.pgm", name}));
        fs::remove(temp / name);
    }
}

// Slices whose names are hard links of one file each get their own new file; an output that
// leaves another name of its file with the old contents is written, with a warning.
TEST(OutputSafety, HardLinkedOutputsAreWrittenEachAndTheNamesLeftBehindAreTold) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "vol.raw", std::string(128, 'v'));
    testsupport::writeFile(temp / "s0.pgm", "OLD");
    fs::create_hard_link(temp / "s0.pgm", temp / "s1.pgm");
    auto r = iotest::runPixvat(
        {"-iraw", "8", "8", "2", "0", "0", "0", "-output", "s.pgm", "vol.raw"}, temp.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    for (const char* slice : {"s0.pgm", "s1.pgm"})
        EXPECT_TRUE(testsupport::readFile(temp / slice).starts_with("P5")) << slice;

    fs::create_hard_link(temp / "s0.pgm", temp / "game.pgm");
    r = iotest::runPixvat({"-negative", "-output", "s0.pgm", "s1.pgm"}, temp.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: s0.pgm: 1 other name of this file (a hard link) keeps the old "
                         "contents\nImage s0.pgm written successfully!\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(testsupport::readFile(temp / "s0.pgm"), testsupport::readFile(temp / "game.pgm"));
}

} // namespace

// A signal the program was started with blocked (its parent's choice, kept across exec) stays
// blocked on every thread, the one that syncs a large file behind its writes too: sent there, it
// leaves pixvat to save and end as usual. Let in, the same signal there ends pixvat and leaves
// the old file.
TEST(OutputSafety, ASignalBlockedAtStartStaysBlockedOnTheBackgroundSync) {
    testsupport::TempDir temp;
    // Over 16 MB: a sync runs behind the writes, and it is the first data sync of the run.
    std::string bytes = "P6\n2400 2400\n255\n";
    const std::size_t header = bytes.size();
    for (int i = 0; i < 2400 * 2400 * 3; ++i)
        bytes.push_back(static_cast<char>((i * 7) & 255));
    testsupport::writeFile(temp / "in.ppm", bytes);
    const std::string atSync = "PW_SHIM_SIGNAL_AT_DATASYNC=1:" + std::to_string(SIGTERM);
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "blocked at start" : "let in");
        testsupport::writeFile(temp / "o.ppm", "old");
        sigset_t term, before;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        // The program started inherits the mask of the thread that starts it.
        ::pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &term, &before);
        const auto r =
            runShimmed({"-output", "o.ppm", "-negative", "in.ppm"}, temp.path(), {atSync});
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        EXPECT_EQ(hiddenNamesIn(temp.path()), std::set<std::string>{});
        if (blocked) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // The picture's last byte, negated, ends the new file.
            const std::string saved = testsupport::readFile(temp / "o.ppm");
            ASSERT_GT(saved.size(), bytes.size() - header);
            EXPECT_EQ(static_cast<unsigned char>(saved.back()),
                      255 - static_cast<unsigned char>(bytes.back()));
        } else {
            EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
            EXPECT_EQ(testsupport::readFile(temp / "o.ppm"), "old");
        }
    }
}
