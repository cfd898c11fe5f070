// A stand-in of waitid, defined in this test program so that the platform library's calls reach
// it first: it answers as an older system would, or lets a test act at a chosen wait, and
// otherwise calls the C library's own.
#pragma once

namespace processcalls {

/// While on, waiting through a process descriptor (P_PIDFD) fails with EINVAL, as on a system
/// that gives process descriptors but cannot wait through them (Linux before 5.4).
void refuseWaitsThroughDescriptors(bool on);

/// Runs `action(context)` once, just after the next wait through a process descriptor that
/// finds its child running (a null action: never), as another part of the program reaping the
/// child at that moment would. The action's own waits run nothing.
void runAfterWaitFindsRunning(void (*action)(void*), void* context);

} // namespace processcalls
