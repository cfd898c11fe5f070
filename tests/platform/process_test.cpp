// Child processes: argument lists, program search, closing only our own children.
#include "platform/Process.h"
#include "tests/common/test_support.h"

#include <chrono>
#include <thread>

using namespace platform;

TEST(Process, SplitCommandLineTakesQuotesAsBoundaries) {
    const struct {
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"pixvat -output \"C:\\my temp\\a.png\" -png \"x y.bmp\"",
         {"pixvat", "-output", "C:\\my temp\\a.png", "-png", "x y.bmp"}},
        {"  spaced   out ", {"spaced", "out"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(c.line), c.want);
    }
}

TEST(Process, StartsWaitsAndReportsMissingPrograms) {
    EXPECT_FALSE(spawnProcess("no-such-program-here", {}));
    EXPECT_FALSE(spawnProcess("/no/such/program", {}));
    const auto id = spawnProcess("true", {});
    ASSERT_TRUE(id);
    for (int i = 0; i < 200 && childRunning(*id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(childRunning(*id));
}

TEST(Process, TerminateEndsARunningChild) {
    const auto id = spawnProcess("sleep", {"30"});
    ASSERT_TRUE(id);
    EXPECT_TRUE(childRunning(*id));
    const auto start = std::chrono::steady_clock::now();
    terminateChild(*id);
    EXPECT_FALSE(childRunning(*id));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Not our child: nothing happens.
    terminateChild(1);
}
