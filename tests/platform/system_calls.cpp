// The stand-ins of system_calls.h: rename, renameat, renameat2, link, linkat, unlink, unlinkat,
// mkdtemp, openat, fstatat, fsync, fdatasync, syncfs, sync_file_range, fstatfs and statx, and
// the replaceable operator new and delete.
#include "tests/platform/system_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <type_traits>
#include <unistd.h>

namespace systemcalls {
namespace {

struct Noted {
    Call call;
    char name[256];
};
constexpr int kMaxNoted = 8192;
Noted g_noted[kMaxNoted];
std::atomic<int> g_count{0};
std::atomic<bool> g_recording{false};
std::atomic<int> g_renames{0};
std::atomic<int> g_signalAt{0}, g_signal{0};
std::atomic<int> g_failAllocationsAt{0};
std::atomic<bool> g_failAllocations{false}, g_failHiddenUnlinks{false}, g_failLinks{false};
std::atomic<bool> g_failEmptyHiddenUnlinks{false};
// Per kind of sync: the error to fail with, and the one call that fails (0: every call).
struct SyncFailure {
    std::atomic<int> code{0}, only{0}, calls{0};

    /// The error this call is to fail with, or 0.
    int next() {
        const int n = calls.fetch_add(1) + 1;
        const int at = only.load();
        return at == 0 || at == n ? code.load() : 0;
    }
};
SyncFailure g_dataSyncs, g_folderSyncs, g_writeBacks;
std::atomic<int> g_dataSyncSignalAt{0}, g_dataSyncSignal{0}, g_dataSyncCount{0};
std::atomic<unsigned long> g_fileSystem{0};
std::atomic<bool> g_noBirthTimes{false};
/// Something to run before the nth call of a kind, as another program acting at that moment.
struct Action {
    std::atomic<int> at{0};
    void (*run)(void*) = nullptr;
    void* context = nullptr;

    void set(int n, int calls, void (*action)(void*), void* with) {
        run = action;
        context = with;
        at.store(n > 0 ? calls + n : 0);
    }
    void before(int call) {
        if (at.load() == call && run)
            run(context);
    }
};
Action g_beforeRename, g_beforeLink;
std::atomic<int> g_links{0};
// Every call that is noted, counted whether or not a recording is under way, and the one that
// runAtCall ties an action to.
std::atomic<int> g_calls{0};
struct AtCall {
    std::atomic<int> at{0};
    std::atomic<bool> after{false};
    void (*run)(void*) = nullptr;
    void* context = nullptr;
} g_atCall;
std::atomic<void (*)(void*)> g_afterMkdtemp{nullptr};
void* g_afterMkdtempContext = nullptr;
// The action of runBeforeLookingAt, the name it waits for, and whether it runs right now.
std::atomic<bool (*)(int, void*)> g_beforeLookingAt{nullptr};
char g_lookedAtName[256] = "";
void* g_lookedAtContext = nullptr;
std::atomic<bool> g_lookingAt{false};
constexpr int kMaxFailures = 8;
std::atomic<int> g_failures[kMaxFailures];
std::atomic<int> g_failuresFrom{0}, g_failureCount{0};

// Returns the part after the last slash: "/a/b" gives "b", "b" gives "b", and "/a/" gives an empty
// name.
const char* lastPart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Claims a slot with fetch_add, so concurrent callers never share one. Calls past kMaxNoted still
// raise g_count but are dropped. The name is copied into the fixed buffer, so noting never
// allocates; names over 255 characters are cut short.
void note(Call call, const char* name) {
    if (!g_recording.load())
        return;
    const int at = g_count.fetch_add(1);
    if (at >= kMaxNoted)
        return;
    g_noted[at].call = call;
    std::snprintf(g_noted[at].name, sizeof g_noted[at].name, "%s", lastPart(name));
}

/// Notes a call on the file open as `fd`.
void noteOn(Call call, int fd) {
    if (!g_recording.load())
        return;
    // readlink does not end the text with a null, so one byte is kept free for it. If the lookup
    // fails, the name stays empty.
    char link[64], path[4096] = "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = ::readlink(link, path, sizeof path - 1);
    if (got > 0)
        path[got] = '\0';
    note(call, path);
}

/// Notes a sync of `fd`; the error it is to fail with, or 0.
int noteSync(int fd) {
    struct stat info {};
    // A descriptor that fstat cannot inspect is treated as a file, so its sync counts as a data
    // sync.
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    noteOn(folder ? Call::FolderSync : Call::DataSync, fd);
    if (folder)
        return g_folderSyncs.next();
    // Counted whether or not a recording runs. tgkill sends the signal to the calling thread
    // alone, before the real sync is made.
    if (g_dataSyncCount.fetch_add(1) + 1 == g_dataSyncSignalAt.load())
        ::tgkill(::getpid(), ::gettid(), g_dataSyncSignal.load());
    return g_dataSyncs.next();
}

/// One call of a stand-in, counted on the way in, with the action of runAtCall run on its side.
class CallPoint {
public:
    // Numbers every call made through a CallPoint: renames, links, unlinks, fsync, fdatasync,
    // syncfs and sync_file_range. mkdtemp, mkdirat, openat, fstatat, fstatfs and statx are not
    // counted. For Side::Before, the action runs here, before the call does its work.
    CallPoint() : m_number(g_calls.fetch_add(1) + 1) {
        if (!g_atCall.after.load())
            reach();
    }
    /// Passes on the call's result, once the action tied to its end has run.
    int done(int result) {
        if (g_atCall.after.load()) {
            // The action's own calls may change errno, and the caller reads errno after a -1
            // result, so it is put back.
            const int saved = errno;
            reach();
            errno = saved;
        }
        return result;
    }

private:
    void reach() {
        // Taken once: the calls the action makes (a signal handler removing files) run nothing.
        int at = m_number;
        // Only the call whose number equals at wins the exchange, which also sets at to 0. Calls
        // the action makes therefore find nothing armed, and the action runs at most once.
        if (g_atCall.at.compare_exchange_strong(at, 0))
            g_atCall.run(g_atCall.context);
    }
    int m_number;
};

// 0 to go on, else the error the rename is to answer.
int beforeRename(const char* to) {
    // The rename is noted before any failure is chosen, so a rename that is made to fail still
    // appears in the recording.
    note(Call::Rename, to);
    const int n = g_renames.fetch_add(1) + 1;
    // kill targets the whole process, so any thread that does not block the signal may take it.
    // The sleep gives that thread time to do so.
    if (g_signalAt.load() == n) {
        ::kill(::getpid(), g_signal.load());
        // Time for another thread to take the signal before the rename goes on.
        ::usleep(100 * 1000);
    }
    // Failing allocations start at this rename and stay on until allowAllocations.
    if (g_failAllocationsAt.load() == n)
        g_failAllocations.store(true);
    g_beforeRename.before(n);
    // Indexes the failure table from the first rename it covers. With g_failuresFrom 4 and a count
    // of 3, renames 4, 5 and 6 answer entries 0 to 2, and rename 7 gives index 3, which goes
    // through.
    const int failure = n - g_failuresFrom.load();
    return failure >= 0 && failure < g_failureCount.load() ? g_failures[failure].load() : 0;
}

bool failUnlink(const char* path) {
    // Only names whose last part starts with "." can be failed.
    if (lastPart(path)[0] != '.')
        return false;
    struct stat info {};
    // Fails when hidden unlinks are failing, or when empty ones are and stat finds a size of 0. A
    // file that stat cannot reach goes on to the real unlink.
    if (!g_failHiddenUnlinks.load() &&
        !(g_failEmptyHiddenUnlinks.load() && ::stat(path, &info) == 0 && info.st_size == 0))
        return false;
    errno = EIO;
    return true;
}

// The C library's functions, looked up once before any test runs, so that no lookup (which
// may allocate) happens inside one.
template <typename F>
F real(const char* name) {
    // RTLD_NEXT finds the next definition after this program's own, which is the C library's.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
const auto realRename = real<int (*)(const char*, const char*)>("rename");
const auto realRenameat = real<int (*)(int, const char*, int, const char*)>("renameat");
const auto realRenameat2 = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
const auto realLink = real<int (*)(const char*, const char*)>("link");
const auto realLinkat = real<int (*)(int, const char*, int, const char*, int)>("linkat");
const auto realUnlink = real<int (*)(const char*)>("unlink");
const auto realUnlinkat = real<int (*)(int, const char*, int)>("unlinkat");
const auto realMkdtemp = real<char* (*)(char*)>("mkdtemp");
const auto realMkdirat = real<int (*)(int, const char*, mode_t)>("mkdirat");
const auto realOpenat = real<int (*)(int, const char*, int, ...)>("openat");
const auto realFstatat = real<int (*)(int, const char*, struct stat*, int)>("fstatat");
const auto realFsync = real<int (*)(int)>("fsync");
const auto realFdatasync = real<int (*)(int)>("fdatasync");
const auto realSyncfs = real<int (*)(int)>("syncfs");
const auto realFstatfs = real<int (*)(int, struct statfs*)>("fstatfs");
const auto realStatx = real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
const auto realSyncFileRange = real<int (*)(int, off64_t, off64_t, unsigned)>("sync_file_range");

/// Runs the action of runBeforeLookingAt when `path` (in the folder open as `folder`) is its
/// name; once it answers true it is done with.
void beforeLookingAt(int folder, const char* path) {
    // The name is compared with the path exactly as the caller gave it, not with its last part, so
    // "dir/x" does not match "x".
    const auto action = g_beforeLookingAt.load();
    // The exchange keeps out re-entry: the action's own openat and fstatat calls, and any other
    // thread's lookup, return here while it runs.
    if (!action || std::strcmp(path, g_lookedAtName) != 0 || g_lookingAt.exchange(true))
        return;
    // An action that answers false stays armed and runs again at the next lookup of that name.
    if (action(folder, g_lookedAtContext))
        g_beforeLookingAt.store(nullptr);
    g_lookingAt.store(false);
}

int failWith(int code) {
    errno = code;
    return -1;
}

} // namespace

// Resets the slot counter, so a new recording overwrites the old one from slot 0.
void startRecording() {
    g_count.store(0);
    g_recording.store(true);
}

std::vector<Record> stopRecording() {
    // Recording stops before the vector allocates, so no allocation here is noted.
    g_recording.store(false);
    std::vector<Record> records;
    const int count = std::min(g_count.load(), kMaxNoted);
    for (int i = 0; i < count; ++i)
        records.push_back({g_noted[i].call, g_noted[i].name});
    return records;
}

void signalAtRename(int n, int sig) {
    g_signal.store(sig);
    // Turns a relative n into an absolute rename number. With 5 renames made and n 2, the signal
    // comes at rename 7. An n of 0 or less gives 0, which never matches because counts start at 1.
    g_signalAt.store(n > 0 ? g_renames.load() + n : 0);
}

void failAllocationsFromRename(int n) {
    g_failAllocationsAt.store(n > 0 ? g_renames.load() + n : 0);
}

void allowAllocations() {
    g_failAllocationsAt.store(0);
    g_failAllocations.store(false);
}

void runBeforeRename(int n, void (*action)(void*), void* context) {
    g_beforeRename.set(n, g_renames.load(), action, context);
}

void runBeforeLink(int n, void (*action)(void*), void* context) {
    g_beforeLink.set(n, g_links.load(), action, context);
}

void runAtCall(int n, Side side, void (*action)(void*), void* context) {
    // Disarmed first, so a call on another thread cannot fire while run and context are half
    // changed. Arming the counter last makes the new action live.
    g_atCall.at.store(0);
    g_atCall.run = action;
    g_atCall.context = context;
    g_atCall.after.store(side == Side::After);
    g_atCall.at.store(n > 0 ? g_calls.load() + n : 0);
}

void runAfterMkdtemp(void (*action)(void*), void* context) {
    // The context is stored before the action is published, so whoever takes the action also finds
    // its context.
    g_afterMkdtempContext = context;
    g_afterMkdtemp.store(action);
}

void runBeforeLookingAt(const char* name, bool (*action)(int, void*), void* context) {
    // Disarmed while the name and context are rewritten, then armed again last.
    g_beforeLookingAt.store(nullptr);
    std::snprintf(g_lookedAtName, sizeof g_lookedAtName, "%s", name ? name : "");
    g_lookedAtContext = context;
    g_beforeLookingAt.store(action);
}

void failHiddenUnlinks(bool on) {
    g_failHiddenUnlinks.store(on);
}

void failEmptyHiddenUnlinks(bool on) {
    g_failEmptyHiddenUnlinks.store(on);
}

void failLinks(bool on) {
    g_failLinks.store(on);
}

void failSyncs(Call call, int code, int only) {
    // Any Call other than FolderSync or WriteBack selects the data syncs.
    SyncFailure& failure = call == Call::FolderSync  ? g_folderSyncs
                           : call == Call::WriteBack ? g_writeBacks
                                                     : g_dataSyncs;
    // The code is cleared before the counters reset and stored last, so no call fails under a
    // half-made setting.
    failure.code.store(0);
    failure.calls.store(0);
    failure.only.store(only);
    failure.code.store(code);
}

void signalAtDataSync(int n, int sig) {
    g_dataSyncSignal.store(sig);
    g_dataSyncSignalAt.store(n > 0 ? g_dataSyncCount.load() + n : 0);
}

void pretendFileSystem(unsigned long type) {
    g_fileSystem.store(type);
}

void pretendNoBirthTimes(bool on) {
    g_noBirthTimes.store(on);
}

void failRenames(std::initializer_list<int> errors) {
    // A count of 0 turns the table off while it is rewritten. Errors past the eighth are dropped,
    // and the first entry applies to the very next rename.
    g_failureCount.store(0);
    int count = 0;
    for (const int error : errors)
        if (count < kMaxFailures)
            g_failures[count++].store(error);
    g_failuresFrom.store(g_renames.load() + 1);
    g_failureCount.store(count);
}

void failRename(int n, int code) {
    g_failureCount.store(0);
    // Clamped so that n 0 becomes 1 and n 12 becomes 8. With n 3 and code EXDEV, the table is {0,
    // 0, EXDEV}: two renames go through and the third fails.
    const int count = std::clamp(n, 1, kMaxFailures);
    for (int i = 0; i < count; ++i)
        g_failures[i].store(i == count - 1 ? code : 0);
    g_failuresFrom.store(g_renames.load() + 1);
    g_failureCount.store(count);
}

} // namespace systemcalls

using namespace systemcalls;

extern "C" {

int rename(const char* from, const char* to) {
    CallPoint point;
    const int error = beforeRename(to);
    // When an error is chosen the real rename never runs; the caller gets -1 with errno set to
    // that error.
    return point.done(error ? failWith(error) : realRename(from, to));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    CallPoint point;
    const int error = beforeRename(to);
    return point.done(error ? failWith(error) : realRenameat(fromDir, from, toDir, to));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    CallPoint point;
    const int error = beforeRename(to);
    return point.done(error ? failWith(error) : realRenameat2(fromDir, from, toDir, to, flags));
}

int link(const char* from, const char* to) {
    CallPoint point;
    note(Call::Link, to);
    // The link counter and any action before the link advance even while links are made to fail.
    g_beforeLink.before(g_links.fetch_add(1) + 1);
    return point.done(g_failLinks.load() ? failWith(EPERM) : realLink(from, to));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    CallPoint point;
    note(Call::Link, to);
    g_beforeLink.before(g_links.fetch_add(1) + 1);
    return point.done(g_failLinks.load() ? failWith(EPERM)
                                         : realLinkat(fromDir, from, toDir, to, flags));
}

int unlink(const char* path) {
    CallPoint point;
    note(Call::Unlink, path);
    // failUnlink has already set errno to EIO when it asks for failure, so -1 is returned without
    // the real call.
    return point.done(failUnlink(path) ? -1 : realUnlink(path));
}

int unlinkat(int dir, const char* path, int flags) {
    CallPoint point;
    note(Call::Unlink, path);
    return point.done(failUnlink(path) ? -1 : realUnlinkat(dir, path, flags));
}

char* mkdtemp(char* pattern) {
    char* made = realMkdtemp(pattern);
    // exchange hands the action to one caller only, but here it is taken even when mkdtemp fails,
    // and then never runs.
    if (const auto action = g_afterMkdtemp.exchange(nullptr); made && action)
        action(g_afterMkdtempContext);
    return made;
}

int mkdirat(int dir, const char* path, mode_t mode) {
    const int made = realMkdirat(dir, path, mode);
    if (made != 0)
        return made;
    // Shares mkdtemp's action: whichever of the two calls first succeeds runs it.
    if (const auto action = g_afterMkdtemp.exchange(nullptr))
        action(g_afterMkdtempContext);
    return made;
}

int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    // O_TMPFILE spans more than one flag bit, so all of them must be set. The mode argument is
    // read only when the caller passes one.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    // Runs before the real openat, so whatever the action makes or removes is what openat then
    // finds.
    beforeLookingAt(dir, path);
    // Looked up here too when a constructor that runs before this file's opens a file.
    static const auto realOne =
        realOpenat ? realOpenat : real<std::decay_t<decltype(realOpenat)>>("openat");
    return realOne(dir, path, flags, mode);
}

int fstatat(int dir, const char* path, struct stat* info, int flags) {
    beforeLookingAt(dir, path);
    static const auto realOne =
        realFstatat ? realFstatat : real<std::decay_t<decltype(realFstatat)>>("fstatat");
    return realOne(dir, path, info, flags);
}

int fsync(int fd) {
    CallPoint point;
    const int code = noteSync(fd);
    return point.done(code ? failWith(code) : realFsync(fd));
}

int fdatasync(int fd) {
    CallPoint point;
    const int code = noteSync(fd);
    return point.done(code ? failWith(code) : realFdatasync(fd));
}

int syncfs(int fd) {
    CallPoint point;
    note(Call::FileSystemSync, "");
    return point.done(realSyncfs(fd));
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned flags) {
    CallPoint point;
    noteOn(Call::WriteBack, fd);
    const int code = g_writeBacks.next();
    return point.done(code ? failWith(code) : realSyncFileRange(fd, offset, count, flags));
}

int fstatfs(int fd, struct statfs* info) {
    const int result = realFstatfs(fd, info);
    // The type is replaced only on success, leaving the filled structure otherwise as the real
    // call wrote it.
    if (result == 0 && g_fileSystem.load() != 0)
        info->f_type = static_cast<__fsword_t>(g_fileSystem.load());
    return result;
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* info) {
    const int result = realStatx(dir, path, flags, mask, info);
    if (result == 0 && g_noBirthTimes.load())
        info->stx_mask &= ~static_cast<unsigned>(STATX_BTIME);
    return result;
}

} // extern "C"

// As a replacement of the global operator new, every scalar allocation in the program passes
// through here. A size of 0 asks malloc for 1 byte, because malloc(0) may return null, which would
// wrongly throw.
void* operator new(std::size_t size) {
    if (g_failAllocations.load())
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    // Array allocation goes through the scalar form, so failing allocations covers it too.
    return ::operator new(size);
}

void operator delete(void* p) noexcept {
    // Memory comes from malloc in operator new, so each delete form hands it back with free.
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
