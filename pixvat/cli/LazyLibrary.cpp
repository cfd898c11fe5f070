// A shared library opened on first use and read through its own handle.
#include "pixvat/cli/LazyLibrary.h"

#include <dlfcn.h>

namespace pixvat {

void* LazyLibrary::Symbol(const char* name) {
    if (!m_tried) {
        m_tried = true;
        // RTLD_NOW: a library whose own dependencies are missing fails here, with dlerror's
        // reason, rather than at some later call. RTLD_LOCAL: its symbols join no global scope.
        m_handle = ::dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = ::dlerror();
            m_failure = reason ? reason : m_soname + ": cannot be loaded";
        }
    }
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address) {
        const char* reason = ::dlerror();
        m_failure = reason ? reason : m_soname + ": no symbol " + name;
    }
    return address;
}

} // namespace pixvat
