// The window programs' application object: memory that runs out in an event handler or while
// the windows are built ends the program with a message and status 1, never an abort; so does a
// start without a display.
#include "tests/common/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(GuardedApplication, OutOfMemoryIsAMessageAndStatusOne) {
    for (const char* where : {"handler", "start"}) {
        SCOPED_TRACE(where);
        const auto run = testsupport::runProgramFor(
            std::chrono::seconds(20), testsupport::binDir() / "guarded_probe", {where});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Out of memory. The program ends.\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "Probe|critical|Out of memory. The program ends.\n");
    }
}

TEST(GuardedApplication, WindowProgramsWithoutADisplaySayWhatTheyNeedAndEndWithOne) {
    // As on a server or over plain ssh: no display at all, or one that nobody serves (display
    // numbers that high are never in use).
    const struct {
        const char* name;
        std::vector<std::string> env;
        const char* reason;
    } displays[] = {{"none", {"-u", "DISPLAY"}, "DISPLAY is not set"},
                    {"refused", {"DISPLAY=:65000"}, "the display :65000 refuses the connection"}};
    for (const char* program : {"pitchwright", "skarp", "quorl"}) {
        for (const auto& d : displays) {
            SCOPED_TRACE(std::string(program) + ", display " + d.name);
            std::vector<std::string> args = {"-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                             "-u", "XDG_SESSION_TYPE"};
            args.insert(args.end(), d.env.begin(), d.env.end());
            args.push_back((testsupport::binDir() / program).string());
            const auto run = testsupport::runProgramFor(std::chrono::seconds(20), "env", args);
            ASSERT_TRUE(run.ended);
            EXPECT_EQ(run.exitCode, 1) << "not an abort (134) with a core dump";
            EXPECT_EQ(run.err, std::string(program) + ": no display to open windows on (" +
                                   d.reason +
                                   "); start it from a desktop session, or with ssh -X\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

} // namespace
