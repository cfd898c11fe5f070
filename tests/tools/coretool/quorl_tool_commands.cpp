// coretool subcommands of Quorl's other filters and tools: DesignWorkshop and Lightwave export
// and import, the RAV tools, the FSH directory, names import and TPL layout. Component
// messages are printed as INFO|text or ERROR|text lines on standard output.
#include "quorl/DesignWorkshopFilter.h"
#include "quorl/FSHfile.h"
#include "quorl/LightwaveFilter.h"
#include "quorl/QuorlCommands.h"
#include "quorl/RAVfile.h"
#include "quorl/RavTools.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <memory>
#include <string>

namespace coretool {

namespace {

// Each usage string is printed by usageError when a command's arguments are wrong, and
// quorlToolCommands registers the same string with its command.
constexpr std::string_view kExportDwUsage = "rav-export-dw IN.rav OUT.dw";
constexpr std::string_view kImportDwUsage = "rav-import-dw IN.dw TARGET.rav";
constexpr std::string_view kExportLwoUsage = "rav-export-lwo IN.rav OUT.lwo";
constexpr std::string_view kImportLwoUsage = "rav-import-lwo IN.lwo TARGET.rav";
constexpr std::string_view kMoveUsage = "rav-move TARGET.rav X Y Z";
constexpr std::string_view kScaleUsage = "rav-scale TARGET.rav X Y Z";
constexpr std::string_view kNormalizeUsage = "rav-normalize TARGET.rav";
constexpr std::string_view kShadeUsage = "rav-shade TARGET.rav V";
constexpr std::string_view kFshInfoUsage = "fsh-info IN.fsh";
constexpr std::string_view kImportNamesUsage =
    "fsh-import-names TARGET.rav IN.fsh [--select I,J,...] [--no]";
constexpr std::string_view kTplUsage = "fsh-tpl IN.fsh [--select I,J,...]";

// Routes the filter's messages to printQuorlOutput and returns the same filter, so a caller can
// pass it in and reassign it in one step.
std::unique_ptr<quorl::ConversionFilter> announced(std::unique_ptr<quorl::ConversionFilter> f) {
    f->SetOutput(printQuorlOutput);
    return f;
}

// The command needs exactly two positional arguments: args[0] is the RAV file to read and args[1]
// is the file to write. It exits with 0 when ExportFromRav succeeds and 1 when it fails.
int exportWith(std::unique_ptr<quorl::ConversionFilter> filter, const Args& args,
               std::string_view usage) {
    if (args.size() != 2)
        return usageError(usage);
    // The RAV object starts empty. Its messages are hooked to the printer before the call, so
    // anything it reports while loading is printed.
    quorl::RAVfile rav;
    printRavOutput(rav);
    filter = announced(std::move(filter));
    return quorl::ExportFromRav(rav, *filter, args[0], args[1], printQuorlOutput) ? 0 : 1;
}

int importWith(std::unique_ptr<quorl::ConversionFilter> filter, const Args& args,
               std::string_view usage) {
    if (args.size() != 2)
        return usageError(usage);
    quorl::RAVfile rav;
    printRavOutput(rav);
    filter = announced(std::move(filter));
    // For import, the argument order is reversed from export: args[1] is the target RAV and
    // args[0] is the source file, which matches the usage text "IN.dw TARGET.rav".
    return quorl::ImportToRav(rav, *filter, args[1], args[0], printQuorlOutput) ? 0 : 1;
}

/// A RAV file, an FSH directory and the tools; those the command uses print their messages.
struct Tools {
    // RAV messages are printed only when usesRav is set, and FSH messages only when usesFsh is
    // set. The tools' own messages are always printed.
    explicit Tools(bool usesRav, bool usesFsh = false) {
        if (usesRav)
            printRavOutput(rav);
        if (usesFsh)
            fsh.SetOutput(printQuorlOutput);
        tools.SetOutput(printQuorlOutput);
    }
    quorl::RAVfile rav;
    quorl::FSHfile fsh;
    quorl::RavTools tools;
};

// The four arguments are the target file and X, Y and Z, passed on as text. The mode is
// RavTools::kMove or RavTools::kScale, as chosen in the registration table.
int moveScale(const Args& args, int mode, std::string_view usage) {
    if (args.size() != 4)
        return usageError(usage);
    Tools t(true);
    return quorl::MoveScaleRav(t.rav, t.tools, args[0], args[1], args[2], args[3], mode) ? 0 : 1;
}

int normalize(const Args& args) {
    if (args.size() != 1)
        return usageError(kNormalizeUsage);
    Tools t(true);
    return quorl::NormalizeRav(t.rav, t.tools, args[0]) ? 0 : 1;
}

int shade(const Args& args) {
    if (args.size() != 2)
        return usageError(kShadeUsage);
    Tools t(true);
    return quorl::ShadeRav(t.rav, t.tools, args[0], args[1]) ? 0 : 1;
}

// On success, prints a count line and then one "index|name|offset" line per entry. When Read fails
// it prints nothing on standard output and exits with 1.
int fshInfo(const Args& args) {
    if (args.size() != 1)
        return usageError(kFshInfoUsage);
    quorl::FSHfile fsh;
    fsh.SetOutput(printQuorlOutput);
    if (!fsh.Read(args[0]))
        return 1;
    std::printf("entries %u\n", fsh.EntryCount());
    for (std::size_t i = 0; i < fsh.entries.size(); ++i)
        std::printf("%zu|%s|%u\n", i, fsh.entries[i].name.c_str(), fsh.entries[i].offset);
    return 0;
}

/// The picker of the batch tool: the listed directory indices, or the list's opening
/// selection. More than allowed, or an index outside the directory, is a usage error.
struct Picker {
    // Set once a --select list has been parsed. While it is false, the picker falls back to the
    // opening selection.
    bool given = false;
    std::vector<int> indices;
    // Set by the picker callback and never cleared. The callers check it after the tool has run
    // and turn it into a usage error.
    bool wrong = false;

    // Splits on commas, and every piece must be a whole number of at least zero. For example, with
    // "2,5": the first comma is at 1, so "2" is read and start becomes 2; no second comma is
    // found, so comma becomes 3 and "5" is read; start becomes 4, which is past size 3, and the
    // loop ends.
    bool parse(const std::string& list) {
        given = true;
        std::size_t start = 0;
        while (start <= list.size()) {
            // find returns npos once no comma is left. Clamping it to the size makes the last
            // piece run to the end of the list.
            const std::size_t comma = std::min(list.find(',', start), list.size());
            const auto index = parseWhole<int>(std::string_view(list).substr(start, comma - start));
            if (!index || *index < 0)
                return false;
            indices.push_back(*index);
            start = comma + 1;
        }
        return true;
    }

    // The callback captures this, so the Picker must stay alive for as long as the tools may call
    // it. Both callers keep it on the same stack frame as their Tools.
    quorl::ImagePicker picker() {
        return [this](quorl::ImageSelection& s) {
            const auto order = quorl::ImageListOrder(s.entryNames);
            if (!given) {
                quorl::ChooseImageRows(s, order,
                                       quorl::OpeningImageSelection(order.size(), s.maximum));
                return true;
            }
            // With an explicit list, every row is cleared and then the listed rows are set, so a
            // repeated index marks its row only once. For example, indices {1,1,3} over 4 entries
            // give chosen 0,1,0,1 and entryCount 2.
            s.chosen.assign(s.entryNames.size(), 0);
            for (const int i : indices) {
                // An index past the directory sets wrong, but the loop keeps marking the other
                // listed rows.
                if (static_cast<std::size_t>(i) >= s.chosen.size())
                    wrong = true;
                else
                    s.chosen[static_cast<std::size_t>(i)] = 1;
            }
            s.entryCount = static_cast<int>(std::count(s.chosen.begin(), s.chosen.end(), 1));
            // The count covers distinct rows. A selection above s.maximum also counts as wrong.
            wrong = wrong || s.entryCount > s.maximum;
            return !wrong;
        };
    }
};

// The --no flag and the --select option are removed before the positional count is checked.
// args[0] is the target RAV file and args[1] is the FSH file.
int fshImportNames(const Args& given) {
    Args args = given;
    const bool no = takeFlag(args, "no");
    const std::string select = takeOption(args, "select");
    Picker picker;
    if (args.size() != 2 || (!select.empty() && !picker.parse(select)))
        return usageError(kImportNamesUsage);
    // With --no, a scripted platform is told to expect the warning question and to answer it No.
    // On any other platform, the flag has no effect here.
    if (no) {
        if (auto* scripted = dynamic_cast<platform::ScriptedPlatform*>(&platform::current()))
            scripted->expectMessage(
                {"Quorl",
                 "Warning! This option creates a new FSH name order in the ravfile. All texture "
                 "associations may become invalid (wrong textures). Continue?",
                 platform::Icon::Question, platform::Buttons::YesNo},
                platform::Answer::No);
    }
    // This command uses both files, so both the RAV and the FSH messages are printed.
    Tools t(true, true);
    t.tools.SetImagePicker(picker.picker());
    const bool ok = quorl::ImportFshNamesToRav(t.rav, t.fsh, t.tools, args[0], args[1]);
    // A picker error takes precedence over the tool's own result and exits as a usage error.
    return picker.wrong ? usageError(kImportNamesUsage) : ok ? 0 : 1;
}

// Needs one positional argument, the FSH file. No RAV file is involved, so Tools is built with
// usesRav false.
int fshTpl(const Args& given) {
    Args args = given;
    const std::string select = takeOption(args, "select");
    Picker picker;
    if (args.size() != 1 || (!select.empty() && !picker.parse(select)))
        return usageError(kTplUsage);
    Tools t(false, true);
    t.tools.SetImagePicker(picker.picker());
    const bool ok = quorl::CreateTplFromFsh(t.fsh, t.tools, args[0]);
    return picker.wrong ? usageError(kTplUsage) : ok ? 0 : 1;
}

} // namespace

// Each entry pairs a command name with its usage text and its handler. The export and import
// entries build a fresh filter on every call.
std::vector<Command> quorlToolCommands() {
    using quorl::DesignWorkshopFilter;
    using quorl::LightwaveFilter;
    return {
        {"rav-export-dw", kExportDwUsage,
         [](const Args& a) {
             return exportWith(std::make_unique<DesignWorkshopFilter>(), a, kExportDwUsage);
         }},
        {"rav-import-dw", kImportDwUsage,
         [](const Args& a) {
             return importWith(std::make_unique<DesignWorkshopFilter>(), a, kImportDwUsage);
         }},
        {"rav-export-lwo", kExportLwoUsage,
         [](const Args& a) {
             return exportWith(std::make_unique<LightwaveFilter>(), a, kExportLwoUsage);
         }},
        {"rav-import-lwo", kImportLwoUsage,
         [](const Args& a) {
             return importWith(std::make_unique<LightwaveFilter>(), a, kImportLwoUsage);
         }},
        {"rav-move", kMoveUsage,
         [](const Args& a) { return moveScale(a, quorl::RavTools::kMove, kMoveUsage); }},
        {"rav-scale", kScaleUsage,
         [](const Args& a) { return moveScale(a, quorl::RavTools::kScale, kScaleUsage); }},
        {"rav-normalize", kNormalizeUsage, normalize},
        {"rav-shade", kShadeUsage, shade},
        {"fsh-info", kFshInfoUsage, fshInfo},
        {"fsh-import-names", kImportNamesUsage, fshImportNames},
        {"fsh-tpl", kTplUsage, fshTpl},
    };
}

} // namespace coretool
