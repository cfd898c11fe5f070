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

TEST(Process, StartsInTheGivenFolderWithoutChangingOurs) {
    testsupport::TempDir dir;
    const auto before = std::filesystem::current_path();
    const auto id = spawnProcess("sh", {"-c", "pwd > here.txt"}, dir.path());
    ASSERT_TRUE(id);
    for (int i = 0; i < 500 && childRunning(*id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::readFile(dir / "here.txt"),
              std::filesystem::canonical(dir.path()).string() + "\n");
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_FALSE(spawnProcess("sh", {"-c", "true"}, dir / "missing folder"));
}

// Reads one line from the child, waiting up to two seconds.
std::optional<std::string> lineFrom(LineChild& child) {
    for (int i = 0; i < 200; ++i) {
        if (auto line = child.readLine(10))
            return line;
        if (child.ended())
            break;
    }
    return std::nullopt;
}

TEST(Process, LineChildTalksAndEndsWhenItsInputCloses) {
    auto child = LineChild::start("sh", {"-c", "while read -r l; do echo \"got $l\"; done; "
                                               "printf 'last\\r\\nno line end'"});
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->writeLine("one two"));
    EXPECT_EQ(lineFrom(*child), "got one two");
    child->closeInput();
    EXPECT_EQ(lineFrom(*child), "last");
    EXPECT_EQ(lineFrom(*child), std::nullopt);
    EXPECT_TRUE(child->ended());
    for (int i = 0; i < 200 && childRunning(child->id()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(childRunning(child->id()));
}

TEST(Process, WritingToAChildThatHasGoneFailsQuietly) {
    auto child = LineChild::start("sh", {"-c", "exit 0"});
    ASSERT_TRUE(child);
    for (int i = 0; i < 200 && childRunning(child->id()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
    bool wrote = true;
    for (int i = 0; i < 100 && wrote; ++i)
        wrote = child->writeLine(std::string(4096, 'x'));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(lineFrom(*child), std::nullopt);
    EXPECT_TRUE(child->ended());
    EXPECT_FALSE(LineChild::start("/no/such/program", {}));
}
