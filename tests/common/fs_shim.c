// Preloaded into a program under test (LD_PRELOAD) to make its file system answer as others do,
// or fail at a chosen moment. Each behaviour is switched on by an environment variable:
//   PW_SHIM_NOEXCHANGE=1        renameat2 with RENAME_EXCHANGE fails with EINVAL, as network and
//                               FAT-family file systems answer
//   PW_SHIM_NOLINK=1            link and linkat fail with EPERM, as FAT-family file systems answer
//   PW_SHIM_FAIL_RENAME_TO=SUF  a rename onto a name ending in SUF fails with EIO (every one, or
//                               with PW_SHIM_FAIL_ONCE=1 only the first)
//   PW_SHIM_SIGNAL_AT_RENAME=N:SIG  raise SIG just before the Nth rename of the process
//   PW_SHIM_SIGNAL_AT_WRITE=N:SIG   raise SIG just before the Nth write(2) called through the
//                                   library's symbol (libtiff's writes; stdio's bypass it)
//   PW_SHIM_SIGNAL_AT_DATASYNC=N:SIG  raise SIG on the calling thread just before the Nth
//                                   fdatasync of the process (a large save's first is the one
//                                   behind its writes, on a thread of its own)
//   PW_SHIM_FAIL_WRITES=ERR     every write(2) to a regular file called through that symbol
//                               (the stream of a new file saved beside its target) fails with
//                               errno ERR, as on a full disk or an exceeded quota
//   PW_SHIM_LOSE_CHILD_ENDS=1   waitid answers ECHILD for a child it has just reaped, as where
//                               the system reaps children itself (SIGCHLD ignored after start)
//   PW_SHIM_NO_THREADS=1        pthread_create fails with EAGAIN, as at the user's process limit
//   PW_SHIM_NO_CPU_CLOCK=1      pthread_getcpuclockid fails with ENOENT: nothing tells the time a
//                               thread has run
//   PW_SHIM_HANG_BELOW=PATH     stat, lstat, statx, fstatat, open, openat, mkdir and opendir of
//                               PATH or anything below it never return, as on a mount whose
//                               server no longer answers
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The next definition of a function (the C library's); stored through a data pointer, as POSIX
// advises for dlsym, so that pedantic C accepts it.
#define PW_REAL(pointer, name) (*(void**)(&(pointer)) = dlsym(RTLD_NEXT, name))

static int g_renames;
static int g_writes;
static int g_dataSyncs;
static int g_failedOnce;

// N:SIG of a variable; 0 when unset or malformed.
static int countAndSignal(const char* variable, int* sig) {
    const char* value = getenv(variable);
    int count = 0;
    if (!value || sscanf(value, "%d:%d", &count, sig) != 2)
        return 0;
    return count;
}

static void signalAt(const char* variable, int count) {
    int sig = 0;
    const int at = countAndSignal(variable, &sig);
    if (at > 0 && count == at)
        raise(sig);
}

// 0 to go on, or -1 with errno set for a rename onto `target` that is to fail.
static int beforeRename(const char* target) {
    signalAt("PW_SHIM_SIGNAL_AT_RENAME", ++g_renames);
    const char* suffix = getenv("PW_SHIM_FAIL_RENAME_TO");
    if (!suffix || !*suffix)
        return 0;
    const size_t length = strlen(target), suffixLength = strlen(suffix);
    if (length < suffixLength || strcmp(target + length - suffixLength, suffix) != 0)
        return 0;
    if (getenv("PW_SHIM_FAIL_ONCE") && g_failedOnce)
        return 0;
    g_failedOnce = 1;
    errno = EIO;
    return -1;
}

int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
              unsigned int flags) {
    // A file system that cannot swap refuses before it looks at the names.
    if ((flags & RENAME_EXCHANGE) && getenv("PW_SHIM_NOEXCHANGE")) {
        errno = EINVAL;
        return -1;
    }
    if (beforeRename(newPath) != 0)
        return -1;
    int (*real)(int, const char*, int, const char*, unsigned int);
    PW_REAL(real, "renameat2");
    return real(oldDir, oldPath, newDir, newPath, flags);
}

int renameat(int oldDir, const char* oldPath, int newDir, const char* newPath) {
    if (beforeRename(newPath) != 0)
        return -1;
    int (*real)(int, const char*, int, const char*);
    PW_REAL(real, "renameat");
    return real(oldDir, oldPath, newDir, newPath);
}

int rename(const char* oldPath, const char* newPath) {
    if (beforeRename(newPath) != 0)
        return -1;
    int (*real)(const char*, const char*);
    PW_REAL(real, "rename");
    return real(oldPath, newPath);
}

int linkat(int oldDir, const char* oldPath, int newDir, const char* newPath, int flags) {
    if (getenv("PW_SHIM_NOLINK")) {
        errno = EPERM;
        return -1;
    }
    int (*real)(int, const char*, int, const char*, int);
    PW_REAL(real, "linkat");
    return real(oldDir, oldPath, newDir, newPath, flags);
}

int link(const char* oldPath, const char* newPath) {
    if (getenv("PW_SHIM_NOLINK")) {
        errno = EPERM;
        return -1;
    }
    int (*real)(const char*, const char*);
    PW_REAL(real, "link");
    return real(oldPath, newPath);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    signalAt("PW_SHIM_SIGNAL_AT_WRITE", ++g_writes);
    const char* failure = getenv("PW_SHIM_FAIL_WRITES");
    struct stat info;
    if (failure && atoi(failure) > 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        errno = atoi(failure);
        return -1;
    }
    ssize_t (*real)(int, const void*, size_t);
    PW_REAL(real, "write");
    return real(fd, buffer, count);
}

int fdatasync(int fd) {
    // Counted from any thread: the background sync runs beside the writing one.
    signalAt("PW_SHIM_SIGNAL_AT_DATASYNC", __atomic_add_fetch(&g_dataSyncs, 1, __ATOMIC_SEQ_CST));
    int (*real)(int);
    PW_REAL(real, "fdatasync");
    return real(fd);
}

int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
    int (*real)(idtype_t, id_t, siginfo_t*, int);
    PW_REAL(real, "waitid");
    const int result = real(type, id, info, options);
    if (result == 0 && info->si_pid != 0 && !(options & WNOWAIT) &&
        getenv("PW_SHIM_LOSE_CHILD_ENDS")) {
        errno = ECHILD;
        return -1;
    }
    return result;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    PW_REAL(real, "pthread_create");
    if (getenv("PW_SHIM_NO_THREADS"))
        return EAGAIN;
    return real(thread, attributes, start, argument);
}

int pthread_getcpuclockid(pthread_t thread, clockid_t* clock) {
    int (*real)(pthread_t, clockid_t*);
    PW_REAL(real, "pthread_getcpuclockid");
    if (getenv("PW_SHIM_NO_CPU_CLOCK"))
        return ENOENT;
    return real(thread, clock);
}

// Waits without end when `path` is PATH of PW_SHIM_HANG_BELOW or lies below it.
static void hangBelow(const char* path) {
    const char* below = getenv("PW_SHIM_HANG_BELOW");
    if (!below || !*below || !path)
        return;
    const size_t length = strlen(below);
    if (strncmp(path, below, length) == 0 && (path[length] == '\0' || path[length] == '/'))
        for (;;)
            pause();
}

int stat(const char* path, struct stat* info) {
    hangBelow(path);
    int (*real)(const char*, struct stat*);
    PW_REAL(real, "stat");
    return real(path, info);
}

int lstat(const char* path, struct stat* info) {
    hangBelow(path);
    int (*real)(const char*, struct stat*);
    PW_REAL(real, "lstat");
    return real(path, info);
}

int fstatat(int dir, const char* path, struct stat* info, int flags) {
    hangBelow(path);
    int (*real)(int, const char*, struct stat*, int);
    PW_REAL(real, "fstatat");
    return real(dir, path, info, flags);
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* info) {
    hangBelow(path);
    int (*real)(int, const char*, int, unsigned int, struct statx*);
    PW_REAL(real, "statx");
    return real(dir, path, flags, mask, info);
}

int open(const char* path, int flags, ...) {
    hangBelow(path);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    int (*real)(const char*, int, ...);
    PW_REAL(real, "open");
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    hangBelow(path);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    int (*real)(int, const char*, int, ...);
    PW_REAL(real, "openat");
    return real(dir, path, flags, mode);
}

int mkdir(const char* path, mode_t mode) {
    hangBelow(path);
    int (*real)(const char*, mode_t);
    PW_REAL(real, "mkdir");
    return real(path, mode);
}

DIR* opendir(const char* path) {
    hangBelow(path);
    DIR* (*real)(const char*);
    PW_REAL(real, "opendir");
    return real(path);
}
