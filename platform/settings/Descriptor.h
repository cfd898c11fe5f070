// An open file descriptor owned by one object and closed when it goes.
#pragma once

namespace platform {

/// An open file descriptor, closed when the object goes or by close().
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Closes it now; false when the close failed.
    bool close();
    /// Gives the descriptor up to the caller, who closes it; this object then holds none.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace platform
