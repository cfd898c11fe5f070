// What the pixvat program's stand-ins of a library's functions share: the table of the
// library's own functions, filled on the first call, and the forwarding of each call to it.
// Only the program's *_on_demand.cpp files include this.
#pragma once

#include "pixvat/cli/LazyLibrary.h"
#include "pixvat/image/PvDiagnostics.h"

#include <utility>

namespace pixvat::ondemand {

/// A slot of a table, declared in the table as `decltype(&::name) name = nullptr;`.
#define PV_ON_DEMAND_SLOT(name) decltype(&::name) name = nullptr;
/// Finds a slot's function in `library`; for the table's Find, which starts with `all = true`.
#define PV_ON_DEMAND_FIND(name) all = library.Find(name, #name) && all;

/// The table `Table` of the functions that the X-macro `calls` lists, in the library `soname`,
/// which errors call `name`: a slot per function and `bool Find(LazyLibrary&)`, which fills
/// every slot.
// clang-format off
#define PV_ON_DEMAND_TABLE(Table, soname, name, calls)                                             \
    struct Table {                                                                                 \
        static constexpr const char* kSoname = soname;                                             \
        static constexpr const char* kName = name;                                                 \
        calls(PV_ON_DEMAND_SLOT)                                                                   \
        bool Find(pixvat::LazyLibrary& library) {                                                  \
            bool all = true;                                                                       \
            calls(PV_ON_DEMAND_FIND)                                                               \
            return all;                                                                            \
        }                                                                                          \
    }
// clang-format on

/// The table `Calls` of its library's functions (made by PV_ON_DEMAND_TABLE), filled at the
/// first call; null, after one error report, when the library cannot be loaded or lacks one of
/// them.
template <typename Calls>
const Calls* Loaded() {
    static LazyLibrary library(Calls::kSoname);
    static Calls found;
    static const bool complete = [] {
        const bool all = found.Find(library);
        if (!all)
            PvError(Calls::kName, "Can not load the %s library (%s)", Calls::kName,
                    library.Failure().c_str());
        return all;
    }();
    return complete ? &found : nullptr;
}

template <typename Slot>
struct TableOf;
template <typename Calls, typename Function>
struct TableOf<Function Calls::*> {
    using Type = Calls;
};

/// Calls the library's function in `Slot` (a member pointer into its table) with `args`;
/// without the library, the value that says a call failed (null, 0, nothing).
template <auto Slot, typename... Args>
auto Forward(Args... args) {
    using Calls = typename TableOf<decltype(Slot)>::Type;
    using Result = decltype((std::declval<const Calls&>().*Slot)(args...));
    const Calls* calls = Loaded<Calls>();
    if (!calls)
        return Result();
    return (calls->*Slot)(args...);
}

} // namespace pixvat::ondemand
