// The window programs' application object: memory that runs out in an event handler or while
// the windows are built ends the program with a message and status 1, never an abort.
#include "tests/common/test_support.h"

#include <chrono>
#include <gtest/gtest.h>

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

} // namespace
