// X display names, the user's cookies from an X authority file, and how an X server answers the
// protocol's connection setup with one; the connection itself is in DisplayConnection.cpp.
#include "platform/start/DisplayCheck.h"

#include "platform/process/EndingSignals.h"
#include "platform/settings/InputFile.h"
#include "platform/start/DisplayConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

/// A whole decimal number, digits only.
bool readNumber(std::string_view text, unsigned& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

constexpr const char* kMitCookie = "MIT-MAGIC-COOKIE-1";
constexpr const char* kXdmAuthorization = "XDM-AUTHORIZATION-1";
// A user's file holds a few records; one far larger is not read (the check then judges
// nothing) rather than held in memory at every start.
constexpr std::uintmax_t kMaxAuthorityBytes = 16u << 20;
// The reason of a server that asks for more authentication is read this far at most.
constexpr std::size_t kMaxReasonBytes = 1024;

/// The family and address the X library looks the cookie up by, from the connected socket's
/// peer: this machine's name for a local socket or the loopback address, else the peer's
/// address. Nothing when the socket tells no peer.
std::optional<std::pair<std::uint16_t, std::string>> authorityHost(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return std::nullopt;
    std::uint16_t family = kXFamilyLocal;
    std::string address;
    if (peer.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        const char* bytes = reinterpret_cast<const char*>(&six);
        if (IN6_IS_ADDR_V4MAPPED(&six)) {
            address.assign(bytes + 12, 4);
        } else if (!IN6_IS_ADDR_LOOPBACK(&six)) {
            family = kXFamilyInternet6;
            address.assign(bytes, sizeof six);
        }
    } else if (peer.ss_family == AF_INET) {
        const auto& four = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
        address.assign(reinterpret_cast<const char*>(&four), sizeof four);
    } else if (peer.ss_family != AF_UNIX) {
        return std::nullopt;
    }
    // An IPv4 peer other than 127.0.0.1 is looked up by its address.
    if (address.size() == 4) {
        in_addr four{};
        std::memcpy(&four, address.data(), 4);
        if (four.s_addr == htonl(INADDR_LOOPBACK))
            address.clear();
        else
            family = kXFamilyInternet;
    }
    if (family == kXFamilyLocal) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0)
            return std::nullopt;
        address = host;
    }
    return std::make_pair(family, address);
}

/// The connection setup request, most significant byte first: protocol 11.0 and the cookie's
/// protocol name and data, each padded to four bytes.
std::string setupRequest(const std::string& protocol, const std::string& cookie) {
    std::string request = {'B', '\0'};
    for (const std::size_t value :
         {std::size_t{11}, std::size_t{0}, protocol.size(), cookie.size(), std::size_t{0}})
        appendBE(request, std::uint32_t(value), 2);
    for (const std::string* field : {&protocol, &cookie}) {
        request += *field;
        request.append((4 - field->size() % 4) % 4, '\0');
    }
    return request;
}

/// A server's reason as text: up to the first zero byte (the padding), without the line end
/// some servers put after it.
std::string reasonText(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    while (!bytes.empty() && std::strchr(" \t\r\n", bytes.back()))
        bytes.remove_suffix(1);
    return std::string(bytes);
}

/// True when a refusal's reason is about the cookie, as the servers word it ("Invalid
/// MIT-MAGIC-COOKIE-1 key", "Authorization required, but no authorization protocol
/// specified", "No protocol specified"); a server full of clients words it otherwise.
bool namesAuthorization(std::string reason) {
    for (char& c : reason)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return reason.find("auth") != std::string::npos || reason.find("cookie") != std::string::npos ||
           reason.find("protocol specified") != std::string::npos;
}

/// The look at an authority file made by the process that makes it: the file's kind, then every
/// byte of it read, as the X library reads it. Only system calls: the process may be a child
/// forked from a program with threads.
XAuthorityLook lookHere(const char* file) {
    struct stat info {};
    if (::stat(file, &info) != 0)
        return XAuthorityLook::Read;
    if (!S_ISREG(info.st_mode))
        return XAuthorityLook::NotRegular;
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return XAuthorityLook::Read;
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    return XAuthorityLook::Read;
}

} // namespace

XAuthorityLook lookAtXAuthority(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return lookHere(file.c_str());
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The look ends with the program, however the program ends (its bound passed, killed):
        // a file far too large would go on being read for gigabytes. The signal comes when the
        // thread that made the child ends; a parent gone before it was asked for is not waited on.
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        // A child held by a hung mount keeps what it holds open until the mount answers: it
        // keeps only its answer's pipe, never another's end of this program's output.
        for (int fd = 0; fd < ends[1]; ++fd)
            ::close(fd);
        if (::close_range(static_cast<unsigned>(ends[1]) + 1, ~0u, 0) != 0) {
            for (long fd = ends[1] + 1; fd < ::sysconf(_SC_OPEN_MAX) && fd < 65536; ++fd)
                ::close(static_cast<int>(fd));
        }
        const char answer = static_cast<char>(lookHere(file.c_str()));
        (void)!::write(ends[1], &answer, 1);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return lookHere(file.c_str());
    }
    char answer = 0;
    const bool answered = waitFor(ends[0], POLLIN, std::chrono::steady_clock::now() + wait) &&
                          ::read(ends[0], &answer, 1) == 1;
    ::close(ends[0]);
    if (!answered) {
        // Ended now, or when the mount lets it go; the caller ends without waiting for it.
        ::kill(child, SIGKILL);
        return XAuthorityLook::TooSlow;
    }
    ::waitpid(child, nullptr, 0);
    return static_cast<XAuthorityLook>(answer);
}

std::optional<XDisplayName> parseXDisplayName(std::string_view name) {
    XDisplayName parts;
    if (name.empty())
        return std::nullopt;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        parts.protocol = name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    // The last colon: an IPv6 host has colons of its own.
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    parts.host = name.substr(0, colon);
    const std::string_view numbers = name.substr(colon + 1);
    const auto dot = numbers.find('.');
    if (!readNumber(numbers.substr(0, dot), parts.display))
        return std::nullopt;
    if (dot != std::string_view::npos && !readNumber(numbers.substr(dot + 1), parts.screen))
        return std::nullopt;
    return parts;
}

// An X authority file is a list of records, each of a big-endian 16-bit family and four
// fields, each field a big-endian 16-bit length and that many bytes: address, display number,
// protocol name, cookie.
std::vector<XAuthority> readXAuthority(std::string_view bytes) {
    std::vector<XAuthority> records;
    std::size_t at = 0;
    const auto field = [&](std::string& value) {
        if (bytes.size() - at < 2)
            return false;
        const std::size_t length = readBE16(bytes, at);
        at += 2;
        if (bytes.size() - at < length)
            return false;
        value.assign(bytes.substr(at, length));
        at += length;
        return true;
    };
    while (bytes.size() - at >= 2) {
        XAuthority record;
        record.family = readBE16(bytes, at);
        at += 2;
        if (!field(record.address) || !field(record.number) || !field(record.name) ||
            !field(record.data))
            break;
        records.push_back(std::move(record));
    }
    return records;
}

std::filesystem::path xAuthorityFile() {
    if (const char* file = std::getenv("XAUTHORITY"))
        return file;
    if (const char* home = std::getenv("HOME"))
        return std::filesystem::path(home) / ".Xauthority";
    return {};
}

std::optional<XAuthority> pickXAuthority(const std::vector<XAuthority>& records,
                                         std::uint16_t family, std::string_view address,
                                         std::string_view number) {
    std::optional<XAuthority> best;
    for (const auto& record : records) {
        const bool host = family == kXFamilyWild || record.family == kXFamilyWild ||
                          (record.family == family && record.address == address);
        if (!host || (!record.number.empty() && record.number != number))
            continue;
        if (record.name == kXdmAuthorization)
            return record;
        if (!best && record.name == kMitCookie)
            best = record;
    }
    return best;
}

std::optional<std::string> readXAuthorityBytes(const std::filesystem::path& file) {
    std::string bytes;
    std::string error;
    if (!file.empty() && !readInputFile(file, bytes, &error, kMaxAuthorityBytes) &&
        isTooLarge(error))
        return std::nullopt;
    // A file that cannot be read gives no cookie, as to the X library.
    return bytes;
}

std::string xSetupRequest(int fd, const XDisplayName& name,
                          const std::optional<std::string>& authority, bool& judged) {
    // The cookie the X library would send, when its answer can be judged. Where it cannot be
    // judged, the setup goes without a cookie, only to learn whether the server answers at all:
    // a server that never does would hold the library's connection without end.
    judged = true;
    std::optional<XAuthority> cookie;
    const auto host = authorityHost(fd);
    if (!host || !authority)
        judged = false;
    if (judged)
        cookie = pickXAuthority(readXAuthority(*authority), host->first, host->second,
                                std::to_string(name.display));
    if (cookie && cookie->name != kMitCookie) {
        judged = false;
        cookie.reset();
    }
    return cookie ? setupRequest(cookie->name, cookie->data) : setupRequest("", "");
}

XDisplayCheck checkXDisplay(const XDisplayName& name, const std::filesystem::path& authorityFile,
                            std::chrono::milliseconds wait) {
    const Deadline deadline = std::chrono::steady_clock::now() + wait;
    const Connection connection = xConnection(name, deadline);
    // A queue that stays full, or a host that neither takes nor refuses the attempt: the X
    // library's own connection would wait there.
    if (connection.timedOut)
        return {XAnswer::Silent, "", 0};
    if (connection.hostNotFound)
        return {XAnswer::HostNotFound, "", 0};
    if (connection.fd() < 0)
        return {XAnswer::Nothing, "", 0};
    const int fd = connection.fd();
    bool judged = true;
    const std::string request = xSetupRequest(fd, name, readXAuthorityBytes(authorityFile), judged);
    // A server that closes at once may do so before the request is sent: its reply (none)
    // is read all the same.
    (void)sendAll(fd, request, deadline);
    // The reply starts with 8 bytes: its status (0 failed, 1 success, 2 authenticate), the
    // length of a failure's reason, the protocol version, and the length of the rest in
    // four-byte units. A reply cut short by the wait is told as none: the X library would
    // wait for its end.
    std::string reply;
    switch (receive(fd, 8, reply, deadline)) {
    case Received::TimedOut:
        return {XAnswer::Silent, "", 0};
    case Received::Ended:
        return {judged ? XAnswer::Closes : XAnswer::Unknown, "", 0};
    case Received::All:
        break;
    }
    if (!judged)
        return {};
    const auto status = static_cast<unsigned char>(reply[0]);
    if (status == 0) {
        const std::size_t length = static_cast<unsigned char>(reply[1]);
        if (receive(fd, length, reply, deadline) == Received::TimedOut)
            return {XAnswer::Silent, "", 0};
        std::string reason = reasonText(std::string_view(reply).substr(8));
        const XAnswer answer =
            namesAuthorization(reason) ? XAnswer::RefusesAuthorization : XAnswer::Closes;
        return {answer, std::move(reason), 0};
    }
    if (status == 2) {
        // The server asks for a further exchange of the cookie's protocol, which the X library
        // does not hold: the authorization sent did not let the user in.
        const std::size_t length = std::size_t{readBE16(reply, 6)} * 4;
        if (receive(fd, std::min(length, kMaxReasonBytes), reply, deadline) == Received::TimedOut)
            return {XAnswer::Silent, "", 0};
        return {XAnswer::RefusesAuthorization, reasonText(std::string_view(reply).substr(8)), 0};
    }
    if (status != 1)
        return {};
    // A success continues with 20 bytes of fixed fields (release, resource ids, buffer size,
    // vendor length, request length), then the number of screens.
    switch (receive(fd, 21, reply, deadline)) {
    case Received::TimedOut:
        return {XAnswer::Silent, "", 0};
    case Received::Ended:
        return {};
    case Received::All:
        break;
    }
    const unsigned screens = static_cast<unsigned char>(reply[28]);
    return {name.screen < screens ? XAnswer::Admits : XAnswer::NoScreen, "", screens};
}

} // namespace platform