// Stand-ins of the system calls a save makes, defined in this test program so that the
// platform library's calls reach them first: each notes itself or fails when a test asks,
// and otherwise calls the C library's own.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace systemcalls {

enum class Call { DataSync, FolderSync, FileSystemSync, WriteBack, Rename, Link, Unlink };

/// One call: what it was and the name (last path part) it concerned; for a rename or link the
/// new name, for a sync of a file or folder or a start of write-back the name of what the
/// descriptor is open on.
struct Record {
    Call call;
    std::string name;
};

/// Starts noting every call (no allocation while noting).
void startRecording();
/// Stops noting and gives back what was noted, in order.
std::vector<Record> stopRecording();

/// Sends `sig` to the whole process just before the `n`th rename from now (0: never), and
/// gives another thread a tenth of a second to take it before the rename goes on.
void signalAtRename(int n, int sig);

/// Makes every operator new throw std::bad_alloc from the `n`th rename from now on, until
/// allowAllocations() (0: never).
void failAllocationsFromRename(int n);
void allowAllocations();

/// Runs `action(context)` just before the `n`th rename from now (0: never), as another program
/// acting at that moment would.
void runBeforeRename(int n, void (*action)(void*), void* context);

/// Runs `action(context)` just before the `n`th hard link from now (0: never).
void runBeforeLink(int n, void (*action)(void*), void* context);

/// Where an action runs beside the call it is tied to.
enum class Side { Before, After };

/// Runs `action(context)` once, just before or just after the `n`th call from now of any kind
/// that Call names (0: never), as a signal or another program arriving at that point would. The
/// calls are counted as a recording started at the same moment notes them, so the `n`th call is
/// the `n`th record of such a recording; calls made by the action itself run nothing.
void runAtCall(int n, Side side, void (*action)(void*), void* context);

/// Runs `action(context)` once, just after the next mkdtemp or mkdirat has made its folder, as
/// another program acting at that moment would (a null action: never).
void runAfterMkdtemp(void (*action)(void*), void* context);

/// Runs `action(folder, context)` just before each openat or fstatat of a file named `name` in
/// the folder open as `folder`, until it answers true (a null action: never), as another
/// program acting at the moment that file is first looked at would. Calls made by the action
/// itself run nothing.
void runBeforeLookingAt(const char* name, bool (*action)(int folder, void* context), void* context);

/// While on, unlink of a name that starts with "." fails with EIO, as a failing disk would.
void failHiddenUnlinks(bool on);

/// While on, unlink of an empty file whose name starts with "." fails with EIO, as where a
/// failing disk keeps the empty file a save claimed a name with.
void failEmptyHiddenUnlinks(bool on);

/// While on, link fails with EPERM, as on a file system without hard links.
void failLinks(bool on);

/// Makes every sync of a file's data (`Call::DataSync`), of a folder (`Call::FolderSync`) or
/// every start of a write-back (`Call::WriteBack`) fail with `code` (0: succeed again); with
/// `only` given, only the `only`th such call from now fails, as the system tells a failed
/// write-back once to each open file.
void failSyncs(Call call, int code, int only = 0);

/// Sends `sig` to the thread that makes the `n`th sync of a file's data from now (0: never),
/// as a signal sent to that thread alone.
void signalAtDataSync(int n, int sig);

/// Makes fstatfs report the file system type `type` for every file (0: the real one), as if
/// the files lay on that kind of file system.
void pretendFileSystem(unsigned long type);

/// While on, statx tells no birth time of any file, as FAT through FUSE does.
void pretendNoBirthTimes(bool on);

/// Makes the `n`th rename from now answer `code` (1 ≤ n ≤ 8); the others go through.
void failRename(int n, int code);

/// Makes the renames from now on answer the errors given, in order (0 lets that one go
/// through); the renames after the last go through. At most eight.
void failRenames(std::initializer_list<int> errors);

} // namespace systemcalls
