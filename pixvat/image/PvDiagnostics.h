// PIXVAT's reporting hooks (warnings that carry on, errors that end the program), the
// progress switch, the out-of-memory handler and the random generators of the noise steps.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace pixvat {

/// A report handler: context (may be null), printf-style format, its arguments.
using PvReportHandler = void (*)(const char* context, const char* format, std::va_list args);

/// Prints "context: Warning, message\n" to standard error and returns.
void DefaultWarningHandler(const char* context, const char* format, std::va_list args);
/// Prints "context: message\n" to standard error and ends the program with status 255.
void DefaultErrorHandler(const char* context, const char* format, std::va_list args);

/// Process-wide hooks; null means the report is dropped. Tests may swap them.
extern PvReportHandler PvWarningHook;
extern PvReportHandler PvErrorHook;

/// Progress switch of the long operations (warping, morphing); true from start-up.
extern bool PvVerbose;

/// Reports a warning through PvWarningHook; the caller carries on.
void PvWarning(const char* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Reports a fatal error through PvErrorHook. The default hook does not return; callers still
/// leave their work in a safe state after the call in case a swapped hook does.
void PvError(const char* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// The allocator's new-handler: "new: Out of Memory!" on standard error, exit status 255.
/// Installed before main; allocations therefore never return null.
void OutOfMemoryHandler();

/// Park-Miller generator with a 32-entry Bays-Durham shuffle; returns a value in (0, 1) and
/// updates the caller's seed. A seed of 0 or below (re)initialises the shuffle table.
double UniformRandom(std::int32_t& seed);
/// Stores the seed that GaussianRandom takes at its first call (initially -10).
void SetRandomSeed(std::int32_t seed);
/// Standard normal deviate by the polar method, seeded once from the seed setting.
double GaussianRandom();

/// The next draw of the uniform noise generator, 0 .. 32767: a 32-bit state that starts at 1
/// and steps state x 214013 + 2531011; the draw is bits 16 to 30 (41, 18467, 6334, ...).
int PvUniformNoiseDraw();

/// Puts the random state back to program start (tests only; the program never calls it).
void ResetRandomState();

} // namespace pixvat
