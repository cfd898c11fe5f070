// The stand-in of process_calls.h: waitid.
#include "tests/platform/process_calls.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/wait.h>

namespace processcalls {
namespace {

std::atomic<bool> g_refuse{false};
// Taken by exchange in waitid, so each action set runs at most once.
std::atomic<void (*)(void*)> g_afterRunning{nullptr};
void* g_afterRunningContext = nullptr;

// The C library's own, looked up before any test runs.
const auto realWaitid =
    reinterpret_cast<int (*)(idtype_t, id_t, siginfo_t*, int)>(::dlsym(RTLD_NEXT, "waitid"));

} // namespace

void refuseWaitsThroughDescriptors(bool on) {
    g_refuse.store(on);
}

void runAfterWaitFindsRunning(void (*action)(void*), void* context) {
    // The context is written before the action is stored, so a wait that takes the action sees
    // this context.
    g_afterRunningContext = context;
    g_afterRunning.store(action);
}

} // namespace processcalls

using namespace processcalls;

extern "C" int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
    // Refused before the real call, so nothing is waited for or reaped.
    if (type == P_PIDFD && g_refuse.load()) {
        errno = EINVAL;
        return -1;
    }
    const int result = realWaitid(type, id, info, options);
    // A successful wait that fills no pid found the child still running; taking the action here
    // leaves null behind, so waits made inside the action run nothing.
    if (type == P_PIDFD && result == 0 && info->si_pid == 0) {
        if (const auto action = g_afterRunning.exchange(nullptr)) {
            // The caller sees the errno of its own wait, not one left by the action.
            const int saved = errno;
            action(g_afterRunningContext);
            errno = saved;
        }
    }
    return result;
}
