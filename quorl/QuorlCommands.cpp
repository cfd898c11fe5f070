// The import and export commands of Quorl's main dialog.
#include "quorl/QuorlCommands.h"

#include "quorl/ConversionFilter.h"
#include "quorl/RAVfile.h"

namespace quorl {

namespace {

void say(const OutputCallback& log, const char* text, int error) {
    if (log)
        log(text, error);
}

} // namespace

bool ImportToRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                 const std::string& filePath, const OutputCallback& log) {
    // A failed read has reported why; the command stops without a word of its own.
    if (!rav.Read(ravPath))
        return false;
    bool ok = filter.Import(filePath, &rav);
    if (ok) {
        say(log, "Successful imported data... updating data", 0);
        ok = rav.WriteObjects();
        say(log, ok ? "Successful updated data" : "Error updating data", ok ? 0 : 1);
    } else {
        say(log, "Error while importing data", 1);
    }
    rav.Free();
    return ok;
}

bool ExportFromRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                   const std::string& filePath, const OutputCallback& log) {
    if (!rav.Read(ravPath))
        return false;
    const bool ok = filter.Export(filePath, &rav);
    say(log, ok ? "Successful exported data" : "Error exporting data", ok ? 0 : 1);
    rav.Free();
    return ok;
}

} // namespace quorl
