// A mount whose server answers late, in the FUSE protocol's own bytes on /dev/fuse: its root is
// there at once, and every look-up below it (any request but the root's attributes) is answered
// "no such file" only after a delay, as a network mount whose server has gone (or answers each
// look-up seconds late) holds whoever looks. The thread that looks waits in the kernel, where no
// signal reaches it, on a path the system names. Mounting takes root (or a user namespace that
// allows FUSE); make it in a mount namespace of the test's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <linux/fuse.h>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

class SlowMount {
public:
    /// Mounts the file system on the folder `at` (made when missing), answering each look-up
    /// `delay` late. running() is false when it could not be mounted here.
    SlowMount(const std::filesystem::path& at, std::chrono::milliseconds delay)
        : m_at(at), m_delay(delay) {
        std::error_code ec;
        std::filesystem::create_directories(at, ec);
        m_fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            return;
        const std::string options = "fd=" + std::to_string(m_fd) +
                                    ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                    ",group_id=" + std::to_string(::getgid());
        if (::mount("slowmount", at.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_mounted = true;
        m_thread = std::thread([this] { serve(); });
    }
    ~SlowMount() {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // Closing the device ends the connection: whatever still waits is let go.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SlowMount(const SlowMount&) = delete;
    SlowMount& operator=(const SlowMount&) = delete;
    bool running() const { return m_mounted; }

private:
    using Clock = std::chrono::steady_clock;
    struct Late {
        Clock::time_point due;
        std::uint64_t unique;
    };

    void reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0) {
        fuse_out_header head{};
        head.len = static_cast<std::uint32_t>(sizeof head + size);
        head.error = -error;
        head.unique = unique;
        std::vector<char> bytes(sizeof head + size);
        std::memcpy(bytes.data(), &head, sizeof head);
        if (size > 0)
            std::memcpy(bytes.data() + sizeof head, body, size);
        (void)!::write(m_fd, bytes.data(), bytes.size());
    }

    void answer(const fuse_in_header& request, const char* body) {
        switch (request.opcode) {
        case FUSE_INIT: {
            fuse_init_in in{};
            std::memcpy(&in, body, std::min<std::size_t>(sizeof in, request.len - sizeof request));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = in.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 4096;
            out.time_gran = 1;
            reply(request.unique, 0, &out,
                  in.minor < 23 ? FUSE_COMPAT_22_INIT_OUT_SIZE : sizeof out);
            return;
        }
        case FUSE_GETATTR:
            if (request.nodeid == FUSE_ROOT_ID) {
                fuse_attr_out out{};
                out.attr_valid = 3600;
                out.attr.ino = FUSE_ROOT_ID;
                out.attr.mode = S_IFDIR | 0755;
                out.attr.nlink = 2;
                out.attr.uid = ::getuid();
                out.attr.gid = ::getgid();
                reply(request.unique, 0, &out, sizeof out);
                return;
            }
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT: // the request goes on being answered late
            return;
        case FUSE_DESTROY:
            reply(request.unique, 0);
            return;
        default:
            break;
        }
        m_late.push_back({Clock::now() + m_delay, request.unique});
    }

    void serve() {
        std::vector<char> buffer(1 << 17);
        while (!m_stop) {
            while (!m_late.empty() && m_late.front().due <= Clock::now()) {
                reply(m_late.front().unique, ENOENT);
                m_late.pop_front();
            }
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
                continue;
            if (got < static_cast<ssize_t>(sizeof(fuse_in_header)))
                return; // unmounted
            fuse_in_header request{};
            std::memcpy(&request, buffer.data(), sizeof request);
            answer(request, buffer.data() + sizeof request);
        }
    }

    std::filesystem::path m_at;
    std::chrono::milliseconds m_delay;
    int m_fd = -1;
    bool m_mounted = false;
    std::deque<Late> m_late; // the server thread's own
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
