// Parsing of pixvat's command line: option table, argument consumption, format and output-name
// decisions.
#include "pixvat/cli/CommandLineSettings.h"

#include "pixvat/formats/PvImageFormat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <ostream>
#include <sstream>

namespace pixvat {

namespace {

// The C library's integer conversion: leading blanks and a sign, digits up to the first other
// character ("2.7" gives 2). Values beyond int are held at its limits rather than wrapping.
int ToInt(const char* text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

float ToFloat(const char* text) {
    return static_cast<float>(std::strtod(text, nullptr));
}

// Walks the arguments, consuming the values that options take. Every consumer reports failure
// by returning false, which the parser turns into the usage text.
class ArgumentWalk {
public:
    ArgumentWalk(int argc, const char* const* argv) : m_argc(argc), m_argv(argv) {}

    int index = 1;
    bool AtEnd() const { return index >= m_argc; }
    bool IsLast() const { return index == m_argc - 1; }
    const char* Current() const { return m_argv[index]; }
    int Count() const { return m_argc; }

    bool NextIsNumber() const { return index + 1 < m_argc && IsNumber(m_argv[index + 1]); }

    bool Int(int& value) {
        if (!NextIsNumber())
            return false;
        value = ToInt(m_argv[++index]);
        return true;
    }
    bool Float(float& value) {
        if (!NextIsNumber())
            return false;
        value = ToFloat(m_argv[++index]);
        return true;
    }
    // Integer read and kept as a float (the threshold options).
    bool IntAsFloat(float& value) {
        int number = 0;
        if (!Int(number))
            return false;
        value = static_cast<float>(number);
        return true;
    }
    // An optional number is taken only when the next argument is one; otherwise the setting
    // keeps its value and nothing is consumed.
    bool OptionalInt(int& value) { return Int(value); }
    bool OptionalFloat(float& value) { return Float(value); }

    bool Name(std::string& value) {
        if (index + 1 >= m_argc || m_argv[index + 1][0] == '-')
            return false;
        value = m_argv[++index];
        return true;
    }

private:
    int m_argc;
    const char* const* m_argv;
};

// What the walk does after an option: go on, print the usage text (a bad or missing value),
// print the help section, stop walking, or end the parsing at an exclusive option.
enum class Outcome { Continue, Usage, Help, EndWalk, Exclusive };

using S = CommandLineSettings;
using OptionParser = Outcome (*)(ArgumentWalk&, S&);

Outcome UsageUnless(bool ok) {
    return ok ? Outcome::Continue : Outcome::Usage;
}

// The shapes of options, one parser each; a row of the table names its shape and fields.

// A flag: the field takes the value (format choices, switches).
template <auto Field, auto Value>
Outcome Set(ArgumentWalk&, S& s) {
    s.*Field = Value;
    return Outcome::Continue;
}
// A switch that sets two fields (-list: a list in, one volume out).
template <auto First, auto Second>
Outcome SetBoth(ArgumentWalk&, S& s) {
    s.*First = true;
    s.*Second = true;
    return Outcome::Continue;
}
// An output format with an optional number (-jpg quality, -avi frame rate).
template <int Format, auto Number>
Outcome FormatAndOptionalInt(ArgumentWalk& w, S& s) {
    s.outputFormat = Format;
    w.OptionalInt(s.*Number);
    return Outcome::Continue;
}
// Help sections end the parsing with their text.
template <int Section>
Outcome Help(ArgumentWalk&, S& s) {
    s.helpSection = Section;
    return Outcome::Help;
}
// Nothing to read (plain steps).
Outcome NoValue(ArgumentWalk&, S&) {
    return Outcome::Continue;
}
// Required numbers, read in order into the fields; the first one missing prints the usage.
template <auto... Fields>
Outcome Ints(ArgumentWalk& w, S& s) {
    return UsageUnless((w.Int(s.*Fields) && ...));
}
template <auto... Fields>
Outcome Floats(ArgumentWalk& w, S& s) {
    return UsageUnless((w.Float(s.*Fields) && ...));
}
template <auto... Fields>
Outcome IntsAsFloats(ArgumentWalk& w, S& s) {
    return UsageUnless((w.IntAsFloat(s.*Fields) && ...));
}
// An optional number: without one the setting keeps its value.
template <auto Field>
Outcome OptionalInt(ArgumentWalk& w, S& s) {
    w.OptionalInt(s.*Field);
    return Outcome::Continue;
}
// A file name: it must follow and must not begin with "-".
template <auto Field>
Outcome Name(ArgumentWalk& w, S& s) {
    return UsageUnless(w.Name(s.*Field));
}

Outcome Output(ArgumentWalk& w, S& s) {
    const bool ok = w.Name(s.outputName);
    s.outputNameGiven = s.outputNameGiven || ok;
    return UsageUnless(ok);
}

// -iraw x y z type order rgb. A type outside 0..6, or a size below 1, is answered with the raw
// options' help section; the type is checked before the byte order and colour layout are read.
Outcome Iraw(ArgumentWalk& w, S& s) {
    s.inputFormat = kFormatRAW;
    if (!(w.Int(s.rawWidth) && w.Int(s.rawHeight) && w.Int(s.rawDepth) && w.Int(s.rawPixelType)))
        return Outcome::Usage;
    if (s.rawPixelType > 6 || s.rawPixelType < 0) {
        s.helpSection = 2;
        return Outcome::Usage;
    }
    int order = 0, rgb = 0;
    if (!(w.Int(order) && w.Int(rgb)))
        return Outcome::Usage;
    if (s.rawWidth < 1 || s.rawHeight < 1 || s.rawDepth < 1) {
        s.helpSection = 2;
        return Outcome::Usage;
    }
    if (order != 0)
        s.rawLittleEndian = false;
    if (rgb != 0)
        s.rawPlanar = false;
    return Outcome::Continue;
}

// -hmrf c [beta].
Outcome Hmrf(ArgumentWalk& w, S& s) {
    if (!w.Int(s.classCount))
        return Outcome::Usage;
    w.OptionalFloat(s.hmrfBeta);
    return Outcome::Continue;
}

// The morphology options: type (1 or 2) and width, then optional height and, only after a
// height, depth; the height is the width unless given.
Outcome Kernel(ArgumentWalk& w, S& s) {
    if (!(w.Int(s.kernelType) && s.kernelType >= 1 && s.kernelType <= 2 && w.Int(s.kernelWidth)))
        return Outcome::Usage;
    s.kernelHeight = s.kernelWidth;
    if (w.OptionalInt(s.kernelHeight))
        w.OptionalInt(s.kernelDepth);
    return Outcome::Continue;
}

// -hist: PNG unless a format came first; everything up to the last argument is passed over.
// When -hist is itself the last argument the walk ends here (jumping to it again would never
// end).
Outcome Hist(ArgumentWalk& w, S& s) {
    if (s.outputFormat == 0)
        s.outputFormat = kFormatPNG;
    if (w.IsLast())
        return Outcome::EndWalk;
    w.index = w.Count() - 2;
    return Outcome::Continue;
}

// -mcrop and -mkmean (with its class count first) take every remaining argument as a channel.
template <bool WithClassCount>
Outcome Channels(ArgumentWalk& w, S& s) {
    if (WithClassCount && !w.Int(s.classCount))
        return Outcome::Usage;
    while (w.index + 1 < w.Count()) {
        ++w.index;
        if (w.Current()[0] == '-')
            return Outcome::Usage;
        s.channelNames.emplace_back(w.Current());
    }
    return Outcome::Exclusive;
}

// -morphing n srcpt dstpt srcimg dstimg: the target image becomes the input; TIFF unless a
// format came first.
Outcome Morphing(ArgumentWalk& w, S& s) {
    if (!(w.Int(s.morphFrames) && w.Name(s.morphSourceLandmarks) &&
          w.Name(s.morphTargetLandmarks) && w.Name(s.morphSourceImage) && w.Name(s.inputName)))
        return Outcome::Usage;
    if (s.outputFormat == 0)
        s.outputFormat = kFormatTIFF;
    return Outcome::Exclusive;
}

struct OptionEntry {
    std::string_view name;
    int code;
    bool step; ///< a processing option, entering the step list at its first appearance
    OptionParser parse;
};

// The option table: the text must equal the whole argument; each row names what the option
// reads and sets.
constexpr OptionEntry kOptions[] = {
    {"-pgm", kOptPgm, false, Set<&S::outputFormat, kFormatPGM>},
    {"-ppm", kOptPpm, false, Set<&S::outputFormat, kFormatPPM>},
    {"-bmp", kOptBmp, false, Set<&S::outputFormat, kFormatBMP>},
    {"-gif", kOptGif, false, Set<&S::outputFormat, kFormatGIF>},
    {"-png", kOptPng, false, Set<&S::outputFormat, kFormatPNG>},
    {"-ps", kOptPs, false, Set<&S::outputFormat, kFormatPS>},
    {"-avw", kOptAvw, false, Set<&S::outputFormat, kFormatAnalyze>},
    {"-mit", kOptMit, false, Set<&S::outputFormat, kFormatMIT>},
    {"-tif", kOptTif, false, Set<&S::outputFormat, kFormatTIFF>},
    {"-raw", kOptRaw, false, Set<&S::outputFormat, kFormatRAW>},
    {"-jpg", kOptJpg, false, FormatAndOptionalInt<kFormatJPEG, &S::jpegQuality>},
    {"-avi", kOptAvi, false, FormatAndOptionalInt<kFormatAVI, &S::aviFrameRate>},
    {"-txt", kOptTxt, false, Set<&S::outputFormat, kFormatTXT>},
    {"-output", kOptOutput, false, Output},
    {"-ipgm", kOptIpgm, false, Set<&S::inputFormat, kFormatPGM>},
    {"-ippm", kOptIppm, false, Set<&S::inputFormat, kFormatPPM>},
    {"-ibmp", kOptIbmp, false, Set<&S::inputFormat, kFormatBMP>},
    {"-igif", kOptIgif, false, Set<&S::inputFormat, kFormatGIF>},
    {"-ipng", kOptIpng, false, Set<&S::inputFormat, kFormatPNG>},
    {"-iavw", kOptIavw, false, Set<&S::inputFormat, kFormatAnalyze>},
    {"-iraw", kOptIraw, false, Iraw},
    {"-imit", kOptImit, false, Set<&S::inputFormat, kFormatMIT>},
    {"-ips", kOptIps, false, Set<&S::inputFormat, kFormatPS>},
    {"-itif", kOptItif, false, Set<&S::inputFormat, kFormatTIFF>},
    {"-ijpg", kOptIjpg, false, Set<&S::inputFormat, kFormatJPEG>},
    {"-list", kOptList, false, SetBoth<&S::listInput, &S::volumeOutput>},
    {"-h", kOptHelp0, false, Help<0>},
    {"-h0", kOptHelp0, false, Help<0>},
    {"-h1", kOptHelp1, false, Help<1>},
    {"-h2", kOptHelp2, false, Help<2>},
    {"-h3", kOptHelp3, false, Help<3>},
    {"-h4", kOptHelp4, false, Help<4>},
    {"-info", kOptInfo, false, Set<&S::infoRequested, true>},
    {"-flip", kOptFlip, true, NoValue},
    {"-mirror", kOptMirror, true, NoValue},
    {"-rotate", kOptRotate, true, Ints<&S::rotateAngle>},
    {"-iso", kOptIso, true, NoValue},
    {"-gaussian", kOptGaussian, true, OptionalInt<&S::gaussianSigma>},
    {"-median", kOptMedian, true, OptionalInt<&S::medianRadius>},
    {"-crop", kOptCrop, true, NoValue},
    {"-negative", kOptNegative, true, NoValue},
    {"-kmean", kOptKmean, true, Ints<&S::classCount>},
    {"-mkmean", kOptMkmean, true, Channels<true>},
    {"-small", kOptSmall, true, Ints<&S::smallRegionSize>},
    {"-border", kOptBorder, true,
     Ints<&S::borderLeft, &S::borderRight, &S::borderTop, &S::borderBottom, &S::borderFront,
          &S::borderBack, &S::borderMirror, &S::borderFill>},
    {"-canvas", kOptCanvas, true, Ints<&S::canvasX, &S::canvasY, &S::canvasZ>},
    {"-pixdim", kOptPixdim, true, Floats<&S::voxelSizeX, &S::voxelSizeY, &S::voxelSizeZ>},
    {"-contrast", kOptContrast, true, Floats<&S::contrastLow, &S::contrastHigh>},
    {"-scale", kOptScale, true, Ints<&S::scaleX, &S::scaleY>},
    {"-gray", kOptGray, true, NoValue},
    {"-rgb", kOptRgb, true, NoValue},
    {"-byte", kOptByte, true, NoValue},
    {"-short", kOptShort, true, NoValue},
    {"-mcrop", kOptMcrop, true, Channels<false>},
    {"-float", kOptFloat, true, NoValue},
    {"-intensity", kOptIntensity, true, Ints<&S::intensityOld, &S::intensityNew>},
    {"-morphing", kOptMorphing, true, Morphing},
    {"-add", kOptAdd, true, Floats<&S::addValue>},
    {"-sub", kOptSub, true, Floats<&S::subValue>},
    {"-mul", kOptMul, true, Floats<&S::mulValue>},
    {"-div", kOptDiv, true, Floats<&S::divValue>},
    {"-exp", kOptExp, true, NoValue},
    {"-log", kOptLog, true, NoValue},
    {"-thres", kOptThres, true, IntsAsFloats<&S::thresholdLow, &S::thresholdHigh>},
    {"-hist", kOptHist, true, Hist},
    {"-hmrf", kOptHmrf, true, Hmrf},
    {"-noback", kOptNoback, false, Set<&S::excludeBackground, true>},
    {"-iadd", kOptIadd, true, Name<&S::iaddImage>},
    {"-isub", kOptIsub, true, Name<&S::isubImage>},
    {"-imul", kOptImul, true, Name<&S::imulImage>},
    {"-idiv", kOptIdiv, true, Name<&S::idivImage>},
    {"-reverse", kOptReverse, true, NoValue},
    {"-average", kOptAverage, true, Name<&S::averageImage>},
    {"-dif", kOptDif, true, Name<&S::difImage>},
    {"-mask", kOptMask, true, Name<&S::maskImage>},
    {"-superimpose", kOptSuperimpose, true, Name<&S::superimposeImage>},
    {"-erosion", kOptErosion, true, Kernel},
    {"-dilation", kOptDilation, true, Kernel},
    {"-opening", kOptOpening, true, Kernel},
    {"-closing", kOptClosing, true, Kernel},
};

const OptionEntry* FindOption(std::string_view argument) {
    for (const auto& option : kOptions)
        if (option.name == argument)
            return &option;
    return nullptr;
}

void AddStep(CommandLineSettings& s, int code) {
    if (std::find(s.steps.begin(), s.steps.end(), code) == s.steps.end())
        s.steps.push_back(code);
}

// Replaces the last occurrence of ext in the name, and everything after it, by the new
// extension. A name that does not hold ext gets the new extension appended after a dot.
void ReplaceExtension(std::string& name, const std::string& ext, std::string_view newExt) {
    const auto pos = name.rfind(ext);
    if (pos == std::string::npos) {
        name += '.';
        name += newExt;
        return;
    }
    name.replace(pos, std::string::npos, newExt);
}

// After the walk: the input format (unless a list is read), then, unless -info only reports,
// the output format and name; a run that would change nothing ends here. Returns the exit
// status when the program ends.
std::optional<int> DecideFormatsAndNames(CommandLineSettings& s, std::ostream& err) {
    if (!s.listInput) {
        if (s.inputFormat == 0)
            s.inputFormat = DetectImageFormat(s.inputName);
        if (s.inputFormat == 0) {
            err << "Unkown image format of the input file!\n\n";
            err.flush();
            return kExitFailure;
        }
    }
    if (s.infoRequested) {
        s.infoOnly = true;
        return std::nullopt;
    }
    if (s.outputNameGiven) {
        s.outputFormat = DetectImageFormat(s.outputName);
        if (s.outputFormat == 0)
            s.outputFormat = s.inputFormat;
    } else {
        std::string ext = GetExtension(s.inputName);
        if (ext.empty()) {
            ext = "list";
            s.outputName += ".list";
        }
        const std::string_view newExt = FormatExtension(s.outputFormat);
        if (!newExt.empty())
            ReplaceExtension(s.outputName, ext, newExt);
        else
            s.outputFormat = s.inputFormat;
    }
    switch (s.outputFormat) {
    case kFormatAVI:
    case kFormatTIFF:
    case kFormatAnalyze:
    case kFormatRAW:
    case kFormatTXT:
        s.volumeOutput = true;
        break;
    default:
        break;
    }
    if (s.outputFormat == s.inputFormat && s.steps.empty()) {
        err << "No process was chosen, nothing to do!\n";
        err.flush();
        return kExitOk;
    }
    return std::nullopt;
}

} // namespace

int OptionCode(std::string_view argument) {
    const OptionEntry* option = FindOption(argument);
    return option ? option->code : kOptNone;
}

std::string_view OptionName(int code) {
    for (const auto& option : kOptions)
        if (option.code == code)
            return option.name;
    return {};
}

bool IsStepOption(int code) {
    for (const auto& option : kOptions)
        if (option.code == code)
            return option.step;
    return false;
}

std::string StripDirectory(std::string_view name) {
    auto pos = name.rfind('/');
    if (pos == std::string_view::npos)
        pos = name.rfind('\\');
    return std::string(pos == std::string_view::npos ? name : name.substr(pos + 1));
}

std::string InsertAfterLastDot(std::string_view name, std::string_view text) {
    const auto pos = name.rfind('.');
    const std::size_t at = pos == std::string_view::npos ? 0 : pos + 1;
    return std::string(name.substr(0, at)) + std::string(text) + std::string(name.substr(at));
}

std::string GetExtension(std::string_view name) {
    const auto pos = name.rfind('.');
    return pos == std::string_view::npos ? std::string() : std::string(name.substr(pos + 1));
}

bool IsNumber(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return !in.fail();
}

std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLineSettings& s,
                                    std::ostream& out, std::ostream& err) {
    PrintBanner(out);

    // A missing input (the last argument is an option other than a help request) is answered
    // with the usage text; a bare "pixvat" asks for it.
    if (argc < 2) {
        PrintUsage(out, 1);
        return kExitOk;
    }
    const std::string_view last = argv[argc - 1];
    const bool lastIsOption =
        last.size() >= 1 && last[0] == '-' && (last.size() < 2 || last[1] != 'h');
    if (lastIsOption && FindOption(last)) {
        PrintUsage(out, 1);
        return kExitFailure;
    }

    err << '\n';
    err.flush();

    // An unknown option at the end ("--help") is told as one, as it is anywhere else: the usage
    // text would read as the help it asked for.
    if (lastIsOption) {
        err << "Unknown option: " << last << '\n';
        err.flush();
        return kExitFailure;
    }

    s.inputName = argv[argc - 1];
    s.outputName = StripDirectory(s.inputName);

    for (ArgumentWalk w(argc, argv); !w.AtEnd(); ++w.index) {
        const OptionEntry* option = FindOption(w.Current());
        if (!option) {
            // Not an option: the last argument is the input (unless it is the only one).
            if (w.IsLast() && w.index != 1)
                continue;
            err << "Unknown option: " << w.Current() << '\n';
            err.flush();
            return kExitFailure;
        }
        const Outcome outcome = option->parse(w, s);
        if (outcome == Outcome::Usage || outcome == Outcome::Help) {
            PrintUsage(out, s.helpSection);
            return outcome == Outcome::Help ? kExitOk : kExitFailure;
        }
        if (outcome == Outcome::Exclusive) {
            s.steps.assign(1, option->code);
            return std::nullopt;
        }
        if (option->step)
            AddStep(s, option->code);
        if (outcome == Outcome::EndWalk)
            break;
    }
    return DecideFormatsAndNames(s, err);
}

} // namespace pixvat
