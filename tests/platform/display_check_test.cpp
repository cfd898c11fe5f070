// X display names as the X library reads them, the look at whether a display's server is there
// and how it answers this user, and the X authority files that hold the user's cookies.
#include "platform/start/DisplayCheck.h"
#include "platform/start/StartWindows.h"
#include "platform/start/WatchConnection.h"
#include "tests/common/test_support.h"
#include "tests/platform/x_server_stand_in.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Each name splits into an optional protocol before a slash, a host before the last colon, a
// display number, and an optional screen after a dot. A missing screen reads as 0, and "::1:4"
// shows the host running up to the last colon.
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
    }
    // The X library takes no path of a server's socket for a display.
    for (const char* bad :
         {"garbage", "", ":", "host:", ":x", ":0.", ":0.x", ":0.1.2", ":-1", ": 1", ":99999999999",
          "tcp/host", "/tmp/.X11-unix/X0", "/tmp/.X11-unix/X0.1"}) {
        SCOPED_TRACE(bad);
        // Rejected: no colon, an empty or non-digit number or screen, a second dot, a sign, a
        // blank, a number too large, a protocol with no display, and socket paths.
        EXPECT_FALSE(platform::parseXDisplayName(bad));
    }
}

// Listens on a Unix socket in the temporary folder and on a free loopback TCP port. Each probe
// must find them while they listen and miss them once they are closed.
TEST(DisplayCheck, AServerAnswersOnlyWhereSomethingListens) {
    testsupport::TempDir dir;
    const std::string socketPath = (dir / "wayland-7").string();
    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un unixAddress{};
    unixAddress.sun_family = AF_UNIX;
    // At most the size minus one is copied, so the zero-initialised address keeps a terminating
    // zero.
    socketPath.copy(unixAddress.sun_path, sizeof unixAddress.sun_path - 1);
    ASSERT_EQ(::bind(local, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress), 0);
    ASSERT_EQ(::listen(local, 4), 0);
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in tcpAddress{};
    tcpAddress.sin_family = AF_INET;
    tcpAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof tcpAddress;
    // The zero-initialised address asks for port 0, which lets the system pick a free port.
    // getsockname then reads which port was given.
    ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr*>(&tcpAddress), size), 0);
    ASSERT_EQ(::listen(tcp, 4), 0);
    ASSERT_EQ(::getsockname(tcp, reinterpret_cast<sockaddr*>(&tcpAddress), &size), 0);
    const unsigned port = ntohs(tcpAddress.sin_port);
    ASSERT_GE(port, 6000u);
    const std::string tcpDisplay = "127.0.0.1:" + std::to_string(port - 6000);

    EXPECT_TRUE(platform::waylandServerAnswers("wayland-7", dir.path().string()));
    // A bare name is looked for in the given folder, while a full path needs no folder. The bare
    // name with an empty folder, checked below, is not found.
    EXPECT_TRUE(platform::waylandServerAnswers(socketPath, ""));
    EXPECT_FALSE(platform::waylandServerAnswers("wayland-8", dir.path().string()));
    EXPECT_FALSE(platform::waylandServerAnswers("wayland-7", ""));
    testsupport::SilentXServer localX(testsupport::SilentXServer::Where::Abstract);
    ASSERT_NE(localX.display(), "");
    // xServerAnswers needs only something that takes connections: both the silent server and a
    // bare TCP socket count.
    EXPECT_TRUE(platform::xServerAnswers(*platform::parseXDisplayName(localX.display())));
    EXPECT_TRUE(platform::xServerAnswers(*platform::parseXDisplayName(tcpDisplay)));
    ::close(local);
    ::close(tcp);
    EXPECT_FALSE(platform::waylandServerAnswers("wayland-7", dir.path().string()));
    EXPECT_FALSE(platform::xServerAnswers(*platform::parseXDisplayName(tcpDisplay)));
    // Display 65000 is taken to have nothing listening on it.
    EXPECT_FALSE(platform::xServerAnswers(*platform::parseXDisplayName(":65000")));
}

/// A record as text, its bytes in hex where they need not be printable.
std::string described(const platform::XAuthority& r) {
    // Formats a record as the family in decimal, then address and data as lower-case hex pairs,
    // with number and name as they are, joined by single blanks.
    const auto hex = [](const std::string& bytes) {
        std::string text;
        for (const unsigned char c : bytes) {
            char digits[3];
            // Room for two hex digits and the terminating zero.
            std::snprintf(digits, sizeof digits, "%02x", c);
            text += digits;
        }
        return text;
    };
    return std::to_string(r.family) + " " + hex(r.address) + " " + r.number + " " + r.name + " " +
           hex(r.data);
}

std::vector<std::string> described(const std::vector<platform::XAuthority>& records) {
    std::vector<std::string> texts;
    for (const auto& r : records)
        texts.push_back(described(r));
    return texts;
}

std::string hostName() {
    // One byte is held back, so the name stays terminated even when gethostname fills the buffer.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(DisplayCheck, XAuthorityFilesAreReadAsXauthWritesThem) {
    // Needs the xauth tool. Three entries are added with it and then read back by the reader.
    ASSERT_TRUE(testsupport::haveTool("xauth"));
    testsupport::TempDir dir;
    const std::string file = (dir / "authority").string();
    for (const std::vector<std::string>& add :
         {std::vector<std::string>{":7", "MIT-MAGIC-COOKIE-1", "00112233445566778899aabbccddeeff"},
          {"192.0.2.5:3", ".", "0102"},
          {"far/unix:12", "XDM-AUTHORIZATION-1", "0102030405060708090a0b0c0d0e0f10"}}) {
        std::vector<std::string> args = {"-f", file, "add"};
        args.insert(args.end(), add.begin(), add.end());
        ASSERT_EQ(testsupport::runProgram("xauth", args).exitCode, 0);
    }
    std::string local;
    // Hex-encodes the host name the way described does, because the ":7" entry is expected under
    // this host's name.
    for (const char c : hostName())
        local += std::string(1, "0123456789abcdef"[static_cast<unsigned char>(c) >> 4]) +
                 "0123456789abcdef"[c & 15];
    // The records come back in the order they were added. The "." given for the second entry is
    // stored as MIT-MAGIC-COOKIE-1. The address entry has family 0 with its address bytes, and the
    // name entries have family 256 with the host name.
    const std::vector<std::string> expected = {
        "256 " + local + " 7 MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff",
        "0 c0000205 3 MIT-MAGIC-COOKIE-1 0102",
        "256 666172 12 XDM-AUTHORIZATION-1 0102030405060708090a0b0c0d0e0f10"};
    EXPECT_EQ(described(platform::readXAuthority(testsupport::readFile(file))), expected);
}

// A regular file and a missing file both count as Read. A pipe and a folder are NotRegular. A file
// too big to read within the 500 ms wait is TooSlow.
TEST(DisplayCheck, AnAuthorityFileIsLookedAtWithinTheWait) {
    using Look = platform::XAuthorityLook;
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "authority",
                           testsupport::xAuthorityBytes({testsupport::anyDisplayCookie("0123")}));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Sparse: far more than can be read within the wait.
    { std::ofstream{dir / "huge"}; }
    // 200 << 30 bytes is 200 GiB. A sparse file of that size takes no space on file systems that
    // keep holes.
    std::filesystem::resize_file(dir / "huge", std::uintmax_t{200} << 30);
    const struct {
        const char* name;
        Look look;
    } files[] = {{"authority", Look::Read},
                 {"missing", Look::Read},
                 {"pipe", Look::NotRegular},
                 {".", Look::NotRegular},
                 {"huge", Look::TooSlow}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(platform::lookAtXAuthority(dir / f.name, std::chrono::milliseconds(500)), f.look);
    }
}

TEST(DisplayCheck, TheCookieIsPickedAsTheXLibraryPicksIt) {
    const std::string mit = "MIT-MAGIC-COOKIE-1", xdm = "XDM-AUTHORIZATION-1";
    const std::string inet = std::string("\x0a\x00\x00\x01", 4);
    // Family 256 names a host, family 0 an address and family 65535 any host. An empty number
    // matches any display. The family-6 record never matches these cases.
    std::vector<platform::XAuthority> records = {
        {256, "here", "1", mit, "a"},      {0, inet, "1", mit, "c"},
        {65535, "", "2", mit, "d"},        {256, "here", "3", "SOMETHING-ELSE", "e"},
        {256, "here", "3", mit, "f"},      {256, "here", "4", mit, "g"},
        {256, "here", "4", xdm, "h"},      {256, "here", "", mit, "b"},
        {256, "here", "1", mit, "second"}, {6, "here", "", mit, "family 6"}};
    const struct {
        const char* name;
        std::uint16_t family;
        std::string address, number;
        const char* cookie; // nullptr: none
    } cases[] = {{"first of two that match", 256, "here", "1", "a"},
                 {"another protocol passed over", 256, "here", "3", "f"},
                 {"XDM before an earlier MIT", 256, "here", "4", "h"},
                 {"every display of the host", 256, "here", "9", "b"},
                 {"wildcard host", 256, "there", "2", "d"},
                 {"other host", 256, "there", "1", nullptr},
                 {"by address", 0, inet, "1", "c"},
                 {"by address, wildcard", 0, inet, "2", "d"},
                 {"other address", 0, std::string("\x0a\x00\x00\x02", 4), "1", nullptr},
                 {"same address of another family", 0, "here", "1", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases show that the first matching record wins, that a record of another protocol is
        // passed over, and that XDM wins over an earlier MIT record for the same display. They
        // also show that the family must match as well as the address.
        const auto picked = platform::pickXAuthority(records, c.family, c.address, c.number);
        ASSERT_EQ(picked.has_value(), c.cookie != nullptr);
        if (picked) {
            EXPECT_EQ(picked->data, c.cookie);
        }
    }
}

TEST(DisplayCheck, AnXServersAnswerIsJudgedFromItsSetupReply) {
    using platform::XAnswer;
    testsupport::TempDir dir;
    const auto cookie = dir / "cookie";
    testsupport::writeFile(
        cookie, testsupport::xAuthorityBytes({testsupport::anyDisplayCookie("0123456789abcdef")}));
    const auto xdmOnly = dir / "xdm";
    testsupport::writeFile(
        xdmOnly, testsupport::xAuthorityBytes({{65535, "", "", "XDM-AUTHORIZATION-1", "0123"},
                                               testsupport::anyDisplayCookie("0123456789abcdef")}));
    // The setup the check must send when it has an MIT cookie: a fixed 12-byte head, then the
    // 18-byte protocol name padded with two zero bytes to 20, then the 16-byte cookie.
    const std::string withCookie = std::string("B\0\0\x0b\0\0\0\x12\0\x10\0\0", 12) +
                                   "MIT-MAGIC-COOKIE-1" + std::string(2, '\0') + "0123456789abcdef";
    // The same head with zero lengths and nothing after it, sent when no usable cookie is found.
    const std::string withoutCookie = std::string("B\0\0\x0b\0\0\0\0\0\0\0\0", 12);
    const struct {
        const char* name;
        std::string reply; // empty: the server closes at once
        const char* screen;
        std::filesystem::path authority;
        XAnswer answer;
        std::string reason;
        std::string request; // what the server is sent
    } cases[] = {
        {"hangs up", "", "", cookie, XAnswer::Closes, "", ""},
        {"full", testsupport::xSetupFailure("Maximum number of clients reached"), "", cookie,
         XAnswer::Closes, "Maximum number of clients reached", withCookie},
        {"wrong cookie", testsupport::xSetupFailure("Invalid MIT-MAGIC-COOKIE-1 key"), "", cookie,
         XAnswer::RefusesAuthorization, "Invalid MIT-MAGIC-COOKIE-1 key", withCookie},
        {"no cookie",
         testsupport::xSetupFailure(
             "Authorization required, but no authorization protocol specified\n"),
         "", dir / "missing", XAnswer::RefusesAuthorization,
         "Authorization required, but no authorization protocol specified", withoutCookie},
        {"asks for more", testsupport::xSetupAuthenticate("say more"), "", cookie,
         XAnswer::RefusesAuthorization, "say more", withCookie},
        {"admits", testsupport::xSetupSuccess(1), "", cookie, XAnswer::Admits, "", withCookie},
        {"admits to the second screen", testsupport::xSetupSuccess(2), ".1", cookie,
         XAnswer::Admits, "", withCookie},
        {"lacks the screen", testsupport::xSetupSuccess(1), ".1", cookie, XAnswer::NoScreen, "",
         withCookie},
        {"a cookie protocol we do not speak", testsupport::xSetupSuccess(1), "", xdmOnly,
         XAnswer::Unknown, "", withoutCookie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::XServerStandIn server(c.reply);
        ASSERT_NE(server.display(), "");
        const auto check = platform::checkXDisplay(
            *platform::parseXDisplayName(server.display() + c.screen), c.authority);
        EXPECT_EQ(check.answer, c.answer);
        // A failure reason comes back without its trailing newline, as "no cookie" shows. A screen
        // past those the reply lists gives NoScreen. A file whose XDM record comes first gives
        // Unknown and sends no cookie.
        EXPECT_EQ(check.reason, c.reason);
        EXPECT_EQ(server.request(), c.request);
    }
    // Where no server is reached at all: nothing listens, or the host's name gives no address
    // (a name under .invalid never resolves), whatever the protocol asked for.
    const struct {
        const char* display;
        XAnswer answer;
    } unreached[] = {{":65000", XAnswer::Nothing},
                     {"no-such-host.invalid:0", XAnswer::HostNotFound},
                     {"tcp/no-such-host.invalid:0", XAnswer::HostNotFound},
                     {"[no-such-host.invalid]:0", XAnswer::HostNotFound}};
    for (const auto& u : unreached) {
        SCOPED_TRACE(u.display);
        // A host name that never resolves gives HostNotFound whichever way it is written, while a
        // local display with nothing listening gives Nothing.
        EXPECT_EQ(platform::checkXDisplay(*platform::parseXDisplayName(u.display), cookie).answer,
                  u.answer);
    }
}

// Each check is limited to a one-second wait, and every case must end as Silent instead of
// hanging.
TEST(DisplayCheck, ADisplayThatNeverAnswersIsToldWithinTheWait) {
    // A hung X server, a forwarded display whose far end is stuck, a host that drops the
    // attempt: the X library's connection would wait there without end, or for minutes.
    using Where = testsupport::SilentXServer::Where;
    testsupport::TempDir dir;
    const auto cookie = dir / "cookie";
    testsupport::writeFile(
        cookie, testsupport::xAuthorityBytes({testsupport::anyDisplayCookie("0123456789abcdef")}));
    const auto xdmOnly = dir / "xdm";
    testsupport::writeFile(
        xdmOnly, testsupport::xAuthorityBytes({{65535, "", "", "XDM-AUTHORIZATION-1", "0123"}}));
    testsupport::SilentXServer tcp(Where::Tcp), abstract(Where::Abstract), tcpFull(Where::Tcp),
        localFull(Where::Abstract);
    // fill leaves these two servers with full connection queues, so a new attempt is never taken.
    tcpFull.fill();
    localFull.fill();
    testsupport::XServerStandIn takesAndSaysNothing("", true),
        stopsHalfway(testsupport::xSetupSuccess(1).substr(0, 12), true);
    const struct {
        const char* name;
        std::string display;
        std::filesystem::path authority;
    } cases[] = {
        {"never takes the connection, on TCP", tcp.display(), cookie},
        {"never takes the connection, on the local socket", abstract.display(), cookie},
        {"takes the connection and says nothing", takesAndSaysNothing.display(), cookie},
        {"with a cookie protocol we do not speak", takesAndSaysNothing.display(), xdmOnly},
        {"stops halfway through its reply", stopsHalfway.display(), cookie},
        {"drops the attempt", tcpFull.display(), cookie},
        {"its local socket's queue stays full", localFull.display(), cookie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.display, "");
        // A short wait: these servers never answer, however long one waits.
        const auto check = platform::checkXDisplay(*platform::parseXDisplayName(c.display),
                                                   c.authority, std::chrono::seconds(1));
        EXPECT_EQ(check.answer, platform::XAnswer::Silent);
    }
    // A name service that answers late: its lookup is within the wait too.
    platform::setHostLookup([](const char*, const char*, const addrinfo*, addrinfo**) {
        // The replaced lookup sleeps 3 seconds and then fails with EAI_AGAIN.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return EAI_AGAIN;
    });
    const auto started = std::chrono::steady_clock::now();
    const auto late = platform::checkXDisplay(*platform::parseXDisplayName("late.example:0"),
                                              cookie, std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - started;
    platform::setHostLookup(nullptr);
    EXPECT_EQ(late.answer, platform::XAnswer::HostNotFound);
    // With a 300 ms wait, the check must give HostNotFound in under 2 seconds, so the wait bounds
    // the name lookup too.
    EXPECT_LT(took, std::chrono::seconds(2));
}

// A fresh StartWindows and WatchConnection are made for each display, and the states after each
// round of polling are checked in order.
TEST(WatchConnection, TheStartsOwnQuestionsTellWhetherTheDisplayAnswers) {
    using State = platform::WatchConnection::State;
    using namespace std::chrono_literals;
    // A server that takes the connection and never answers; one that refuses this user; one that
    // lets the user in and then answers nothing more.
    testsupport::SilentXServer silent(testsupport::SilentXServer::Where::Abstract);
    testsupport::XServerStandIn refusing(testsupport::xSetupFailure("No protocol specified"));
    testsupport::XServerStandIn stopping(testsupport::xSetupSuccess(1), true);
    const struct {
        const char* name;
        std::string display;
        std::vector<State> states; // after each poll
    } displays[] = {
        {"silent", silent.display(), {State::Asking, State::Asking}},
        {"refusing", refusing.display(), {State::Unavailable}},
        {"answering, then silent", stopping.display(), {State::Answered, State::Asking}},
    };
    for (const auto& d : displays) {
        SCOPED_TRACE(d.name);
        ASSERT_NE(d.display, "");
        const auto name = platform::parseXDisplayName(d.display);
        ASSERT_TRUE(name);
        platform::StartWindows windows;
        platform::WatchConnection watch(*name, {}, windows);
        // Holds when the last question still out was asked, so the next round can tell whether it
        // was asked again.
        std::optional<platform::WatchConnection::Clock::time_point> asking; // a question out since
        for (const State expected : d.states) {
            // Each poll waits its while at most, and asks again once an answer is that old.
            auto state = State::Asking;
            const auto until = std::chrono::steady_clock::now() + 2s;
            do {
                state = watch.poll(std::chrono::steady_clock::now() + 100ms, 50ms, -1, 5s);
            } while (state != expected && std::chrono::steady_clock::now() < until);
            EXPECT_EQ(state, expected);
            if (asking && state == State::Asking) {
                // Two Asking states in a row must carry the same askedAt. After Answered, asking
                // has been reset, so the Asking that follows counts as a fresh question.
                EXPECT_EQ(watch.askedAt(), *asking) << "a question out is not asked again";
            }
            asking.reset();
            if (state == State::Asking)
                asking = watch.askedAt();
        }
    }
}

} // namespace
