// Commands that read one file and write another, given one file for both (by its name or through
// a link): each refuses with a message naming it, and the file and its folder stay as they were.
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path modelData(const char* name) {
    return testsupport::testDataDir() / "stadium" / name;
}

// Every path below the folder, with its inode, so that a file replaced by a new one shows.
std::set<std::pair<std::string, ino_t>> entries(const fs::path& folder) {
    std::set<std::pair<std::string, ino_t>> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat reads the entry itself, so in the link cases the link's own inode is recorded
        // rather than its target's.
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        found.emplace(entry.path().string(), info.st_ino);
    }
    return found;
}

// Each case copies its input into a fresh work folder and runs coretool with FILE and OUT naming
// the same file. It expects the case's exit code, the case's message and an unchanged folder.
TEST(OutputOnInput, RefusedWithAMessageAndNothingWritten) {
    const fs::path oif = modelData("stadium_one_part.oif");
    const fs::path quads = modelData("quads.3ds");
    const fs::path crowd = modelData("rhino_crowd_29.txt");
    const fs::path o = testsupport::testDataDir() / "standins" / "stadium.o";
    const std::string corners = "0,0,0;1000,0,0;1000,500,-1000;0,500,-1000";
    // FILE and OUT in the expected messages are replaced with the real paths before matching.
    const std::string refused = "coretool: OUT is the input FILE: nothing written\n";
    // FILE is the input, copied into a fresh folder; OUT names it again, or through a link.
    const struct {
        const char* name;
        fs::path input;
        const char* file;
        std::vector<std::string> args;
        std::string message; // FILE stands for the input's path, OUT for the output's
        int exitCode;
        // With viaLink, the output is a symbolic link to the input instead of the input's own
        // name.
        bool viaLink = false;
    } cases[] = {
        {"oif-copy", oif, "a.oif", {"oif-copy", "FILE", "OUT"}, refused, 1},
        {"oif-copy through a link", oif, "a.oif", {"oif-copy", "FILE", "OUT"}, refused, 1, true},
        {"oif-merge", oif, "a.oif", {"oif-merge", "FILE", "OUT"}, refused, 1},
        {"3ds-to-oif", quads, "a.3ds", {"3ds-to-oif", "FILE", "OUT"}, refused, 1},
        {"import-crowds",
         crowd,
         "a.txt",
         {"import-crowds", "FILE", "OUT", "--seed", "1"},
         refused,
         1},
        {"import-boards", quads, "a.3ds", {"import-boards", "FILE", "OUT"}, refused, 1, true},
        {"crowd-wizard --in",
         oif,
         "a.oif",
         {"crowd-wizard", "OUT", "--seed", "1", "--in", "FILE", "--corners", corners},
         refused,
         1},
        {"crowd-wizard --file",
         quads,
         "a.3ds",
         {"crowd-wizard", "OUT", "--seed", "1", "--file", "FILE"},
         refused,
         1},
        {"oif-light", oif, "a.oif", {"oif-light", "FILE", "OUT", "--origin", "0,0,0"}, refused, 1},
        {"oif-transform", oif, "a.oif", {"oif-transform", "FILE", "OUT"}, refused, 1},
        {"project-command model",
         oif,
         "a.oif",
         {"project-command", "importoif", "FILE", "OUT"},
         refused,
         1},
        {"project-command --file",
         oif,
         "a.oif",
         {"project-command", "importoif", oif.string(), "OUT", "--file", "FILE"},
         refused,
         1},
        {"oif-part-export", oif, "a.oif", {"oif-part-export", "FILE", "0", "OUT"}, refused, 1},
        {"oif-part-delete", oif, "a.oif", {"oif-part-delete", "FILE", "0", "OUT"}, refused, 1},
        {"rhino-script",
         crowd,
         "a.txt",
         {"rhino-script", "FILE", "OUT", "tex/"},
         "VORN Pitchwright|exclamation|The RhinoScript file OUT is the RAV exported text it is "
         "made from. Nothing was written.\n",
         1},
        {"texture-import",
         testsupport::testDataDir() / "standins" / "picture_tp00.png",
         "home/temp/tp00.png",
         {"texture-import", "home", "tp00", "FILE"},
         "Pitchwright|exclamation|Cannot import the picture FILE onto itself.\n",
         1},
        {"convert-o-to-oif",
         o,
         "a.o",
         {"convert-o-to-oif", "FILE", "OUT"},
         "VORN Pitchwright|exclamation|The OIF file OUT is the O file itself. Nothing was "
         "converted.\n",
         1},
        {"convert-oif-to-o",
         oif,
         "a.oif",
         {"convert-oif-to-o", "FILE", "OUT"},
         "VORN Pitchwright|exclamation|The O file OUT is the OIF file itself. Nothing was "
         "converted.\n",
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path work = dir / "work";
        const fs::path file = work / c.file;
        // This creates nested folders such as home/temp for the texture-import case.
        fs::create_directories(file.parent_path());
        fs::copy_file(c.input, file);
        // OUT is the input path itself, unless the case goes through a link named link in the same
        // folder.
        fs::path out = file;
        if (c.viaLink) {
            out = work / "link";
            fs::create_symlink(file, out);
        }
        // Brindle is "installed" so that the converters get as far as their files.
        testsupport::writeFile(dir / "config" / "Pitchwright" / "registry.ini",
                               "[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=" +
                                   testsupport::binDir().string() + "\n");
        std::vector<std::string> args = c.args;
        // Each argument that is exactly FILE or OUT becomes a path. The project-command --file
        // case also passes the test-data OIF itself, which the case never writes to.
        for (auto& a : args) {
            if (a == "FILE")
                a = file.string();
            else if (a == "OUT")
                a = out.string();
        }
        // The snapshot is taken after the copy and the link exist, so only the tool's own writes
        // can change it.
        const auto before = entries(work);
        // The tool runs inside work, with its home at work/home and its config folder at
        // dir/config, where registry.ini was written.
        const auto r = testsupport::runProgram(testsupport::binDir() / "coretool", args, work,
                                               {"PITCHWRIGHT_HOME=" + (work / "home").string(),
                                                "XDG_CONFIG_HOME=" + (dir / "config").string()});
        std::string message = c.message;
        for (const auto& [key, value] : {std::pair{"FILE", file}, std::pair{"OUT", out}}) {
            for (auto at = message.find(key); at != std::string::npos; at = message.find(key))
                message.replace(at, std::string(key).size(), value.string());
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // The message only needs to appear somewhere in standard error, not match it whole.
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // Equal sets of paths and inodes mean no file was added, removed or replaced.
        EXPECT_EQ(entries(work), before) << "a file was written or replaced";
        // The input's bytes still equal those of the test-data file it was copied from.
        EXPECT_EQ(testsupport::readFile(file), testsupport::readFile(c.input));
    }
}

} // namespace
