// A shared library that pixvat opens on the first call that needs it, so runs that never touch
// its format do not pay for loading it (and everything it loads) at start.
#pragma once

#include <string>

namespace pixvat {

/// One library, named by its SONAME, opened at the first Symbol() call (once, whatever the
/// outcome) with its symbols kept local: they are looked up through its own handle only, so
/// nothing of ours or of other libraries stands in for them, nor they for ours. It is never
/// closed: what it handed out (handlers registered with it, codecs it loaded) stays callable
/// until the process ends.
class LazyLibrary {
public:
    explicit LazyLibrary(std::string soname) : m_soname(std::move(soname)) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    /// The address of `name` in the library, loading it first; null when the library cannot be
    /// loaded or lacks the symbol, and Failure() then says why.
    void* Symbol(const char* name);

    /// Points `slot` at the library's function `name`; false (and a Failure()) where it has
    /// none.
    template <typename Function>
    bool Find(Function*& slot, const char* name) {
        slot = reinterpret_cast<Function*>(Symbol(name));
        return slot != nullptr;
    }

    /// Why the last failed Symbol() call failed, as one line naming the library ("libtiff.so.6:
    /// cannot open shared object file: ..."); empty while nothing has failed.
    const std::string& Failure() const { return m_failure; }

    const std::string& Soname() const { return m_soname; }

private:
    std::string m_soname;
    void* m_handle = nullptr;
    bool m_tried = false;
    std::string m_failure;
};

} // namespace pixvat
