// A window manager of the tests' own, in the X protocol's own bytes: it takes each window a
// client asks to be mapped as a window manager's rule may take a program's first window, so that
// the window is never on the screen and never exposed, though the display answers every request;
// or as one still starting lets the request go. It counts the requests to map a window it has
// taken already, which a window manager takes as the user's own (an iconic window is shown).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

class WindowManagerStandIn {
public:
    enum class Takes {
        Iconic,   // started iconic: given the state IconicState (WM_STATE), left unmapped
        Framed,   // put on a desktop that is not shown: moved into a frame never mapped, and left
                  // unmapped itself, with no state of the window manager's
        Nothing,  // left as it is, unmapped: a window manager that does not answer
        Starting, // the first request for each window let go, as by a window manager that has
                  // taken the mapping of the root's windows and not yet looked at the windows
                  // there are; each one after taken as Framed
        StartingIconic // as Starting, each one after taken as Iconic
    };

    /// Manages the local display number `display`, which lets in the MIT-MAGIC-COOKIE-1
    /// `cookie`. running() is false when it could not become the display's window manager.
    WindowManagerStandIn(unsigned display, std::string_view cookie, Takes takes) : m_takes(takes) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        const std::string_view protocol = "MIT-MAGIC-COOKIE-1";
        std::string setup = {'B', 0};
        for (const std::size_t value :
             {std::size_t{11}, std::size_t{0}, protocol.size(), cookie.size(), std::size_t{0}})
            put(setup, value, 2);
        setup.append(protocol).append((4 - protocol.size() % 4) % 4, '\0');
        setup.append(cookie).append((4 - cookie.size() % 4) % 4, '\0');
        std::string reply;
        if (!sendAll(setup) || !readExactly(8, reply) || reply[0] != 1 ||
            !readExactly(number(reply, 6, 2) * 4, reply))
            return;
        // The resource ids of our own, then past the vendor's name and the pixmap formats to
        // the first screen, whose root window comes first.
        m_idBase = static_cast<std::uint32_t>(number(reply, 12, 4));
        const std::size_t vendor = number(reply, 24, 2);
        const std::size_t formats = static_cast<unsigned char>(reply[29]);
        const std::size_t screen = 40 + (vendor + 3) / 4 * 4 + formats * 8;
        if (reply.size() < screen + 4)
            return;
        m_root = static_cast<std::uint32_t>(number(reply, screen, 4));
        // WM_STATE's atom; then asking for the redirection of the root's children's mapping,
        // which only one client may have: an error in place of the atom's second reply says
        // another window manager has it.
        std::string intern = request(16, 0, 4);
        put(intern, 8, 2);
        intern.append(2, '\0').append("WM_STATE");
        std::string redirect = request(2, 0, 4);
        for (const std::uint32_t value :
             {m_root, 0x800u /* event mask */, 0x100000u /* substructure redirect */})
            put(redirect, value, 4);
        if (!sendAll(intern + redirect + intern))
            return;
        std::string answers;
        if (!readExactly(64, answers) || answers[0] != 1 || answers[32] != 1)
            return;
        m_wmState = static_cast<std::uint32_t>(number(answers, 8, 4));
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    ~WindowManagerStandIn() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    WindowManagerStandIn(const WindowManagerStandIn&) = delete;
    WindowManagerStandIn& operator=(const WindowManagerStandIn&) = delete;
    bool running() const { return m_running; }
    /// The requests to map a window taken already (seen for windows left where they were).
    int mapsOfTaken() const { return m_mapsOfTaken.load(); }

private:
    static void put(std::string& bytes, std::size_t value, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
            bytes += static_cast<char>(value >> shift & 0xFF);
    }
    static std::size_t number(const std::string& bytes, std::size_t at, int size) {
        std::size_t value = 0;
        for (int i = 0; i < size; ++i)
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    }
    static std::string request(char opcode, char data, std::size_t words) {
        std::string bytes = {opcode, data};
        put(bytes, words, 2);
        return bytes;
    }
    bool sendAll(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    bool readExactly(std::size_t count, std::string& bytes) const {
        char buffer[4096];
        while (count > 0) {
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) != 1)
                return false;
            const ssize_t got = ::recv(m_fd, buffer, std::min(count, sizeof buffer), 0);
            if (got <= 0)
                return false;
            bytes.append(buffer, static_cast<std::size_t>(got));
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    /// Takes a window whose mapping was asked for.
    void take(std::uint32_t window) {
        if (m_taken.count(window) > 0) {
            ++m_mapsOfTaken;
            return;
        }
        if (m_takes == Takes::Nothing ||
            ((m_takes == Takes::Starting || m_takes == Takes::StartingIconic) &&
             m_met.insert(window).second))
            return;
        m_taken.insert(window);
        std::string requests;
        if (m_takes == Takes::Iconic || m_takes == Takes::StartingIconic) {
            // WM_STATE, of type WM_STATE, 32-bit: IconicState (3) and no icon window.
            requests = request(18, 0 /* replace */, 8);
            for (const std::uint32_t value : {window, m_wmState, m_wmState})
                put(requests, value, 4);
            requests += {32, 0, 0, 0};
            for (const std::uint32_t value : {2u, 3u, 0u})
                put(requests, value, 4);
        } else {
            // A frame of the root's depth and visual, never mapped, and the window moved in.
            const std::uint32_t frame = m_idBase | ++m_frames;
            requests = request(1, 0 /* the parent's depth */, 8);
            put(requests, frame, 4);
            put(requests, m_root, 4);
            for (const std::size_t value : {0, 0, 320, 240, 0, 1 /* InputOutput */})
                put(requests, value, 2);
            put(requests, 0, 4); // the parent's visual
            put(requests, 0, 4); // no values
            requests += request(7, 0, 4);
            put(requests, window, 4);
            put(requests, frame, 4);
            put(requests, 0, 4); // at 0, 0
        }
        (void)sendAll(requests);
    }

    void run() {
        std::string read;
        while (!m_stop) {
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 100) != 1)
                continue;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            read.append(buffer, static_cast<std::size_t>(got));
            // Events and errors are 32 bytes; a reply carries its further length.
            while (read.size() >= 32) {
                const std::size_t size = read[0] == 1 ? 32 + number(read, 4, 4) * 4 : 32;
                if (read.size() < size)
                    break;
                if ((read[0] & 0x7F) == 20) // MapRequest: the window at 8
                    take(static_cast<std::uint32_t>(number(read, 8, 4)));
                read.erase(0, size);
            }
        }
    }

    Takes m_takes;
    int m_fd = -1;
    std::uint32_t m_root = 0, m_idBase = 0, m_wmState = 0, m_frames = 0;
    std::set<std::uint32_t> m_met;   // the windows asked for while starting
    std::set<std::uint32_t> m_taken; // the windows taken
    std::atomic<int> m_mapsOfTaken{0};
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
