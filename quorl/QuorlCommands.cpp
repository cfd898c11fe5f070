// The import and export commands of Quorl's main dialog.
#include "quorl/QuorlCommands.h"

#include "quorl/ConversionFilter.h"
#include "quorl/FSHfile.h"
#include "quorl/RAVfile.h"
#include "quorl/RavTools.h"
#include "quorl/file_io.h"

namespace quorl {

namespace {

void say(const OutputCallback& log, const char* text, int error) {
    if (log)
        log(text, error);
}

bool sameFileRefused(const OutputCallback& log, const std::string& input,
                     const std::string& output) {
    const std::string refusal = SameFileRefusal(input, output);
    if (!refusal.empty())
        say(log, refusal.c_str(), 1);
    return !refusal.empty();
}

bool sameFileRefused(const QuorlOutput& component, const std::string& input,
                     const std::string& output) {
    const std::string refusal = SameFileRefusal(input, output);
    if (!refusal.empty())
        component.Output(refusal, 1);
    return !refusal.empty();
}

} // namespace

bool ImportToRav(RAVfile& rav, ConversionFilter& filter, const std::string& ravPath,
                 const std::string& filePath, const OutputCallback& log) {
    if (sameFileRefused(log, filePath, ravPath))
        return false;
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
    if (sameFileRefused(log, ravPath, filePath))
        return false;
    // Read-only: other commands that only read the file go on beside this one.
    if (!rav.Read(ravPath, platform::LockMode::Shared))
        return false;
    const bool ok = filter.Export(filePath, &rav);
    say(log, ok ? "Successful exported data" : "Error exporting data", ok ? 0 : 1);
    rav.Free();
    return ok;
}

namespace {

/// Reads the RAV file, runs the tool and frees the data; a failed read has reported why.
template <class Tool>
bool withRav(RAVfile& rav, const std::string& ravPath, Tool tool) {
    if (!rav.Read(ravPath))
        return false;
    const bool ok = tool();
    rav.Free();
    return ok;
}

/// Refuses a box that holds no number, naming it: scaling or shading by the 0 it would give
/// flattens the stadium or blackens its edges, and the file keeps no undo.
bool emptyBoxRefused(const RavTools& tools, const char* command, const char* box,
                     std::string_view text) {
    if (BoxNumber(text))
        return false;
    tools.Output(FormatMessage("%s: the box %s holds no number; nothing was changed", command, box),
                 1);
    return true;
}

} // namespace

bool MoveScaleRav(RAVfile& rav, RavTools& tools, const std::string& ravPath, std::string_view x,
                  std::string_view y, std::string_view z, int mode) {
    if (mode == RavTools::kScale &&
        (emptyBoxRefused(tools, "Scale", "X", x) || emptyBoxRefused(tools, "Scale", "Y", y) ||
         emptyBoxRefused(tools, "Scale", "Z", z)))
        return false;
    return withRav(rav, ravPath, [&] {
        return tools.MoveScale(&rav, BoxValue(x), BoxValue(y), BoxValue(z), mode);
    });
}

bool NormalizeRav(RAVfile& rav, RavTools& tools, const std::string& ravPath) {
    return withRav(rav, ravPath, [&] { return tools.NormalizeQ7(&rav); });
}

bool ShadeRav(RAVfile& rav, RavTools& tools, const std::string& ravPath, std::string_view percent) {
    if (emptyBoxRefused(tools, "Shade", "darkest Shade in %", percent))
        return false;
    return withRav(rav, ravPath, [&] { return tools.ShadeQ7(&rav, BoxValue(percent)); });
}

bool ImportFshNamesToRav(RAVfile& rav, FSHfile& fsh, RavTools& tools, const std::string& ravPath,
                         const std::string& fshPath) {
    if (sameFileRefused(tools, fshPath, ravPath))
        return false;
    return withRav(rav, ravPath, [&] {
        if (!fsh.Read(fshPath))
            return false;
        const bool ok = tools.ImportFshNames(&rav, &fsh);
        fsh.Clear();
        return ok;
    });
}

bool CreateTplFromFsh(FSHfile& fsh, RavTools& tools, const std::string& fshPath) {
    // Refused before anyone is asked to pick images for it.
    if (sameFileRefused(tools, fshPath, TplPathFor(fshPath)))
        return false;
    if (!fsh.Read(fshPath))
        return false;
    const bool ok = tools.CreateTpl(&fsh);
    fsh.Clear();
    return ok;
}

} // namespace quorl
