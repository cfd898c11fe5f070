// Reporting hooks, progress switch, out-of-memory handler and random generators.
#include "pixvat/image/PvDiagnostics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace pixvat {

// Prints the optional context prefix, then the message. The va_list is read once by vfprintf, so a
// handler like this cannot format the same arguments a second time.
void DefaultWarningHandler(const char* context, const char* format, std::va_list args) {
    if (context)
        std::fprintf(stderr, "%s: ", context);
    std::fputs("Warning, ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

// Unlike the warning handler, this adds no "Warning, " prefix and never returns to PvError.
void DefaultErrorHandler(const char* context, const char* format, std::va_list args) {
    if (context)
        std::fprintf(stderr, "%s: ", context);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    // The documented status is -1, which the process reports as 255.
    std::exit(255);
}

PvReportHandler PvWarningHook = DefaultWarningHandler;
PvReportHandler PvErrorHook = DefaultErrorHandler;
// Static objects of this file are initialised in the order they are declared, so the installer
// below sets this after it already holds true.
bool PvVerbose = true;

// A null hook returns before va_start, so nothing is formatted. The va_end here pairs with the
// va_start, so a hook only reads `args`.
void PvWarning(const char* context, const char* format, ...) {
    if (!PvWarningHook)
        return;
    std::va_list args;
    va_start(args, format);
    PvWarningHook(context, format, args);
    va_end(args);
}

// If a swapped hook returns, PvError returns too, and the caller goes on past the call.
void PvError(const char* context, const char* format, ...) {
    if (!PvErrorHook)
        return;
    std::va_list args;
    va_start(args, format);
    PvErrorHook(context, format, args);
    va_end(args);
}

void OutOfMemoryHandler() {
    std::fputs("new: Out of Memory!\n", stderr);
    std::exit(255);
}

namespace {

// Lives in this file because every program that reports anything links it, so the linker
// cannot drop the initialiser from the static library.
struct InstallNewHandler {
    // Runs during static initialisation, before main. From then on a failed operator new calls
    // OutOfMemoryHandler, which exits instead of throwing.
    InstallNewHandler() {
        std::set_new_handler(OutOfMemoryHandler);
        PvVerbose = true;
    }
} installNewHandler;

constexpr std::int32_t kIA = 16807;
constexpr std::int32_t kIM = 2147483647;
constexpr std::int32_t kIQ = 127773;
constexpr std::int32_t kIR = 2836;
constexpr int kTableSize = 32;
// Maps iy onto a table index 0 .. 31. For example, 67108863 gives 0 and kIM - 1 = 2147483646 gives
// 31.
constexpr std::int32_t kDiv = 1 + (kIM - 1) / kTableSize; // 67108864
constexpr double kAM = 1.0 / kIM;
constexpr double kRNMX = 0.99999988; // the float nearest 1 - 1.2e-7

// The table and iy are shared by every UniformRandom caller, whatever seed variable each one
// passes. gaussSeed, spare and noise belong only to GaussianRandom and PvUniformNoiseDraw.
struct RandomState {
    std::int32_t table[kTableSize] = {};
    std::int32_t iy = 0;
    std::int32_t seedSetting = -10;
    std::int32_t gaussSeed = 0;
    bool gaussSeeded = false;
    bool haveSpare = false;
    double spare = 0.0;
    std::uint32_t noise = 1;
};
RandomState state;

// 16807 * seed mod (2^31 - 1) by Schrage's method, without 32-bit overflow.
void Step(std::int32_t& seed) {
    // Schrage's method relies on kIM = kIA * kIQ + kIR (16807 * 127773 + 2836). Both products stay
    // within 32 bits, and the difference lies in (-kIM, kIM). For example, seed 1 steps to 16807.
    const std::int32_t k = seed / kIQ;
    seed = kIA * (seed - k * kIQ) - kIR * k;
    if (seed < 0)
        seed += kIM;
}

} // namespace

double UniformRandom(std::int32_t& seed) {
    // This branch runs for a seed of 0 or below, or while the table is still empty. A seed of -10
    // becomes 10, and 0 or INT32_MIN becomes 1; a positive seed arriving here also becomes 1. The
    // 40 steps discard 8 and fill slots 31 down to 0.
    if (seed <= 0 || state.iy == 0) {
        // Negation of INT32_MIN would overflow; it is below 1 after negation anyway.
        seed = (seed == INT32_MIN || -seed < 1) ? 1 : -seed;
        for (int j = kTableSize + 7; j >= 0; --j) {
            Step(seed);
            if (j < kTableSize)
                state.table[j] = seed;
        }
        state.iy = state.table[0];
    }
    Step(seed);
    // This is the shuffle. The slot chosen by the previous output gives the new output, and the
    // fresh seed takes its place. Scaling by 1/kIM gives (0, 1), and the cap keeps 1.0 out.
    const int j = state.iy / kDiv;
    state.iy = state.table[j];
    state.table[j] = seed;
    const double result = kAM * state.iy;
    return result > kRNMX ? kRNMX : result;
}

// Only takes effect before GaussianRandom's first call, which copies it once; afterwards, only
// ResetRandomState lets a new setting apply.
void SetRandomSeed(std::int32_t seed) {
    state.seedSetting = seed;
}

double GaussianRandom() {
    if (!state.gaussSeeded) {
        state.gaussSeed = state.seedSetting;
        state.gaussSeeded = true;
    }
    if (state.haveSpare) {
        state.haveSpare = false;
        return state.spare;
    }
    // Draws points in the square until one falls inside the unit circle, excluding the origin, so
    // that log(r) is finite and negative. Each accepted point yields two deviates; the second one
    // is kept for the next call.
    double x, y, r;
    do {
        x = 2.0 * UniformRandom(state.gaussSeed) - 1.0;
        y = 2.0 * UniformRandom(state.gaussSeed) - 1.0;
        r = x * x + y * y;
    } while (r >= 1.0 || r == 0.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    state.spare = y * f;
    state.haveSpare = true;
    return x * f;
}

int PvUniformNoiseDraw() {
    // The unsigned arithmetic wraps modulo 2^32. From 1, the state becomes 1 * 214013 + 2531011 =
    // 2745024, and 2745024 >> 16 = 41.
    state.noise = state.noise * 214013u + 2531011u;
    return int((state.noise >> 16) & 32767u);
}

// Also empties the shuffle table and clears gaussSeeded, so the next draws reinitialise from
// seedSetting -10 and noise 1.
void ResetRandomState() {
    state = RandomState{};
}

} // namespace pixvat
