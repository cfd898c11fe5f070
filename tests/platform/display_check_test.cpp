// X display names as the X library reads them, and the look at whether a display's server is
// there.
#include "platform/DisplayCheck.h"
#include "tests/common/test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(DisplayCheck, XDisplayNamesAreReadAsTheXLibraryReadsThem) {
    const struct {
        const char* text;
        const char* protocol;
        const char* host;
        unsigned display, screen;
    } names[] = {{":0", "", "", 0, 0},
                 {":65000.1", "", "", 65000, 1},
                 {"localhost:10.0", "", "localhost", 10, 0},
                 {"unix:3", "", "unix", 3, 0},
                 {"tcp/example.org:1.2", "tcp", "example.org", 1, 2},
                 {"::1:4", "", "::1", 4, 0}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.text);
        const auto parts = platform::parseXDisplayName(n.text);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->protocol, n.protocol);
        EXPECT_EQ(parts->host, n.host);
        EXPECT_EQ(parts->display, n.display);
        EXPECT_EQ(parts->screen, n.screen);
        EXPECT_EQ(parts->socketPath, "");
    }
    for (const char* bad : {"garbage", "", ":", "host:", ":x", ":0.", ":0.x", ":0.1.2", ":-1",
                            ": 1", ":99999999999", "tcp/host"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::parseXDisplayName(bad));
    }
    // A path names the server's socket; a screen may follow it when the whole text is no file.
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "x.1", "");
    const auto path = platform::parseXDisplayName((dir / "x.1").string());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->socketPath, (dir / "x.1").string());
    const auto screen = platform::parseXDisplayName((dir / "x.2").string());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->socketPath, (dir / "x").string());
    EXPECT_EQ(screen->screen, 2u);
}

TEST(DisplayCheck, AServerAnswersOnlyWhereSomethingListens) {
    testsupport::TempDir dir;
    const std::string socketPath = (dir / "wayland-7").string();
    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un unixAddress{};
    unixAddress.sun_family = AF_UNIX;
    socketPath.copy(unixAddress.sun_path, sizeof unixAddress.sun_path - 1);
    ASSERT_EQ(::bind(local, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress), 0);
    ASSERT_EQ(::listen(local, 4), 0);
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in tcpAddress{};
    tcpAddress.sin_family = AF_INET;
    tcpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof tcpAddress;
    ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr*>(&tcpAddress), size), 0);
    ASSERT_EQ(::listen(tcp, 4), 0);
    ASSERT_EQ(::getsockname(tcp, reinterpret_cast<sockaddr*>(&tcpAddress), &size), 0);
    const unsigned port = ntohs(tcpAddress.sin_port);
    ASSERT_GE(port, 6000u);
    const std::string tcpDisplay = "127.0.0.1:" + std::to_string(port - 6000);

    EXPECT_TRUE(platform::waylandServerAnswers("wayland-7", dir.path().string()));
    EXPECT_TRUE(platform::waylandServerAnswers(socketPath, ""));
    EXPECT_FALSE(platform::waylandServerAnswers("wayland-8", dir.path().string()));
    EXPECT_FALSE(platform::waylandServerAnswers("wayland-7", ""));
    EXPECT_TRUE(platform::xServerAnswers(*platform::parseXDisplayName(socketPath)));
    EXPECT_TRUE(platform::xServerAnswers(*platform::parseXDisplayName(tcpDisplay)));
    ::close(local);
    ::close(tcp);
    EXPECT_FALSE(platform::waylandServerAnswers("wayland-7", dir.path().string()));
    EXPECT_FALSE(platform::xServerAnswers(*platform::parseXDisplayName(tcpDisplay)));
    EXPECT_FALSE(platform::xServerAnswers(*platform::parseXDisplayName(":65000")));
}

} // namespace
