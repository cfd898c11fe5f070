// What the save tests share: the ways of keeping old files, each forced in turn.
#pragma once

#include "platform/SafeSave.h"

namespace savetests {

/// Sets start from a weaker way of keeping old files while alive, as on a file system that
/// refuses the stronger ones.
class FirstPlacement {
public:
    explicit FirstPlacement(platform::Placement first) { platform::setFirstPlacement(first); }
    ~FirstPlacement() { platform::setFirstPlacement(platform::Placement::Exchange); }
    FirstPlacement(const FirstPlacement&) = delete;
    FirstPlacement& operator=(const FirstPlacement&) = delete;
};

inline const struct {
    const char* name;
    platform::Placement first;
} kPlacements[] = {
    {"names swapped", platform::Placement::Exchange},
    {"no swap: old files linked aside", platform::Placement::LinkAside},
    {"no swap, no links: old files renamed aside", platform::Placement::RenameAside}};

} // namespace savetests
