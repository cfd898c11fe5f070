// The batch tool's platform subcommands, as the other tests and reviewers use them.
#include "tests/common/test_support.h"

using testsupport::binDir;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {
testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return runProgram(binDir() / "coretool", args);
}
} // namespace

TEST(Coretool, IniGetCutsLongValues) {
    TempDir dir;
    writeFile(dir / "config.ini", "[Previews]\r\nZoomAmount=" + std::string(300, '7') + "\r\n");
    const auto r = coretool({"ini-get", dir.path().string(), "Previews", "ZoomAmount"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(254, '7') + "\n");
}

TEST(Coretool, IniSetKeepsEveryOtherLine) {
    TempDir dir;
    writeFile(dir / "config.ini", "[Startup]\r\nMaximise=1\r\nNewProj=0\r\n; note\r\n\r\n"
                                  "[Crowd Wizard]\r\nCrowdHeight=150\r\n");
    EXPECT_EQ(coretool({"ini-set", dir.path().string(), "Startup", "NewProj", "1"}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "config.ini"), "[Startup]\r\nMaximise=1\r\nNewProj=1\r\n; note\r\n\r\n"
                                            "[Crowd Wizard]\r\nCrowdHeight=150\r\n");
}

TEST(Coretool, ShellWaitCountsEventTicksWhileWaiting) {
    const auto r = coretool({"shell-wait", "0", "sleep", "1"});
    EXPECT_EQ(r.exitCode, 0);
    int ticks = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "ticks %d", &ticks), 1) << r.out;
    EXPECT_GE(ticks, 5);

    TempDir dir;
    const auto other = coretool({"shell-wait", "2", "touch", (dir / "x").string()});
    EXPECT_EQ(other.out, "ticks 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(Coretool, ArgumentErrors) {
    EXPECT_EQ(coretool({}).exitCode, 2);
    EXPECT_EQ(coretool({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(coretool({"ini-get", "only-one"}).exitCode, 2);
    EXPECT_EQ(coretool({"shell-wait", "x", "true"}).exitCode, 2);
    const auto ext = coretool({"ext", "C:\\Models\\Stadium.3DS"});
    EXPECT_EQ(ext.out, "3ds\n");
}
