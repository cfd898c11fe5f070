// What a save tells: the text of a system error, the reason added where an old file could not
// return, and the warnings of saves that stand all the same, through the one warning hook.
#pragma once

#include <string>

namespace platform::save {

struct Target;
struct Placed;

/// Text of a system error number.
std::string systemError(int code);

/// The text added to a failed placement's reason for a target whose old entry could not
/// return and stays under its hidden name; empty when nothing stays.
std::string notPutBack(const Target& target);

/// Tells the warning hook what a save left beside the target: its kept old entry, or its
/// unfinished new file, that could not be removed (where the bytes stay, and why), an empty
/// file it claimed and could not remove.
void warnLeftover(const Target& target);

/// Tells the warning hook that the folder of a save that stands could not be synced.
void warnUnsynced(const Placed& placed);

} // namespace platform::save
