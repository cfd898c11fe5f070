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

struct OptionEntry {
    std::string_view name;
    int code;
    bool step;
};

// The option table. The text must equal the whole argument; the step flag marks processing
// options, which enter the step list in the order of their first appearance.
constexpr OptionEntry kOptions[] = {
    {"-pgm", kOptPgm, false},          {"-ppm", kOptPpm, false},
    {"-bmp", kOptBmp, false},          {"-gif", kOptGif, false},
    {"-png", kOptPng, false},          {"-ps", kOptPs, false},
    {"-avw", kOptAvw, false},          {"-mit", kOptMit, false},
    {"-tif", kOptTif, false},          {"-raw", kOptRaw, false},
    {"-jpg", kOptJpg, false},          {"-avi", kOptAvi, false},
    {"-txt", kOptTxt, false},          {"-output", kOptOutput, false},
    {"-ipgm", kOptIpgm, false},        {"-ippm", kOptIppm, false},
    {"-ibmp", kOptIbmp, false},        {"-igif", kOptIgif, false},
    {"-ipng", kOptIpng, false},        {"-iavw", kOptIavw, false},
    {"-iraw", kOptIraw, false},        {"-imit", kOptImit, false},
    {"-ips", kOptIps, false},          {"-itif", kOptItif, false},
    {"-ijpg", kOptIjpg, false},        {"-list", kOptList, false},
    {"-h", kOptHelp0, false},          {"-h0", kOptHelp0, false},
    {"-h1", kOptHelp1, false},         {"-h2", kOptHelp2, false},
    {"-h3", kOptHelp3, false},         {"-h4", kOptHelp4, false},
    {"-info", kOptInfo, false},        {"-flip", kOptFlip, true},
    {"-mirror", kOptMirror, true},     {"-rotate", kOptRotate, true},
    {"-iso", kOptIso, true},           {"-gaussian", kOptGaussian, true},
    {"-median", kOptMedian, true},     {"-crop", kOptCrop, true},
    {"-negative", kOptNegative, true}, {"-kmean", kOptKmean, true},
    {"-mkmean", kOptMkmean, true},     {"-small", kOptSmall, true},
    {"-border", kOptBorder, true},     {"-canvas", kOptCanvas, true},
    {"-pixdim", kOptPixdim, true},     {"-contrast", kOptContrast, true},
    {"-scale", kOptScale, true},       {"-gray", kOptGray, true},
    {"-rgb", kOptRgb, true},           {"-byte", kOptByte, true},
    {"-short", kOptShort, true},       {"-mcrop", kOptMcrop, true},
    {"-float", kOptFloat, true},       {"-intensity", kOptIntensity, true},
    {"-morphing", kOptMorphing, true}, {"-add", kOptAdd, true},
    {"-sub", kOptSub, true},           {"-mul", kOptMul, true},
    {"-div", kOptDiv, true},           {"-exp", kOptExp, true},
    {"-log", kOptLog, true},           {"-thres", kOptThres, true},
    {"-hist", kOptHist, true},         {"-hmrf", kOptHmrf, true},
    {"-noback", kOptNoback, false},    {"-iadd", kOptIadd, true},
    {"-isub", kOptIsub, true},         {"-imul", kOptImul, true},
    {"-idiv", kOptIdiv, true},         {"-reverse", kOptReverse, true},
    {"-average", kOptAverage, true},   {"-dif", kOptDif, true},
    {"-mask", kOptMask, true},         {"-superimpose", kOptSuperimpose, true},
    {"-erosion", kOptErosion, true},   {"-dilation", kOptDilation, true},
    {"-opening", kOptOpening, true},   {"-closing", kOptClosing, true},
};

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
    const char* Last() const { return m_argv[m_argc - 1]; }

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

enum class Outcome { Continue, Usage, Help, EndWalk, Exclusive, Unknown };

} // namespace

int OptionCode(std::string_view argument) {
    for (const auto& option : kOptions)
        if (option.name == argument)
            return option.code;
    return kOptNone;
}

std::string_view OptionName(int code) {
    for (const auto& option : kOptions)
        if (option.code == code && code != kOptNone)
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
    if (last.size() >= 1 && last[0] == '-' && (last.size() < 2 || last[1] != 'h')) {
        PrintUsage(out, 1);
        return kExitFailure;
    }

    err << '\n';
    err.flush();

    s.inputName = argv[argc - 1];
    s.outputName = StripDirectory(s.inputName);

    ArgumentWalk w(argc, argv);
    for (; !w.AtEnd(); ++w.index) {
        const int code = OptionCode(w.Current());
        Outcome outcome = Outcome::Continue;
        bool ok = true;
        switch (code) {
        case kOptPgm:
            s.outputFormat = kFormatPGM;
            break;
        case kOptPpm:
            s.outputFormat = kFormatPPM;
            break;
        case kOptBmp:
            s.outputFormat = kFormatBMP;
            break;
        case kOptGif:
            s.outputFormat = kFormatGIF;
            break;
        case kOptPng:
            s.outputFormat = kFormatPNG;
            break;
        case kOptPs:
            s.outputFormat = kFormatPS;
            break;
        case kOptAvw:
            s.outputFormat = kFormatAnalyze;
            break;
        case kOptMit:
            s.outputFormat = kFormatMIT;
            break;
        case kOptTif:
            s.outputFormat = kFormatTIFF;
            break;
        case kOptRaw:
            s.outputFormat = kFormatRAW;
            break;
        case kOptTxt:
            s.outputFormat = kFormatTXT;
            break;
        case kOptJpg:
            s.outputFormat = kFormatJPEG;
            w.OptionalInt(s.jpegQuality);
            break;
        case kOptAvi:
            s.outputFormat = kFormatAVI;
            w.OptionalInt(s.aviFrameRate);
            break;
        case kOptOutput:
            ok = w.Name(s.outputName);
            s.outputNameGiven = s.outputNameGiven || ok;
            break;
        case kOptIpgm:
            s.inputFormat = kFormatPGM;
            break;
        case kOptIppm:
            s.inputFormat = kFormatPPM;
            break;
        case kOptIbmp:
            s.inputFormat = kFormatBMP;
            break;
        case kOptIgif:
            s.inputFormat = kFormatGIF;
            break;
        case kOptIpng:
            s.inputFormat = kFormatPNG;
            break;
        case kOptIavw:
            s.inputFormat = kFormatAnalyze;
            break;
        case kOptImit:
            s.inputFormat = kFormatMIT;
            break;
        case kOptIps:
            s.inputFormat = kFormatPS;
            break;
        case kOptItif:
            s.inputFormat = kFormatTIFF;
            break;
        case kOptIjpg:
            s.inputFormat = kFormatJPEG;
            break;
        case kOptIraw: {
            s.inputFormat = kFormatRAW;
            ok = w.Int(s.rawWidth) && w.Int(s.rawHeight) && w.Int(s.rawDepth) &&
                 w.Int(s.rawPixelType);
            // A type outside 0..6 is answered with the raw options' help section.
            if (ok && (s.rawPixelType > 6 || s.rawPixelType < 0)) {
                s.helpSection = 2;
                ok = false;
                break;
            }
            int order = 0;
            int rgb = 0;
            ok = ok && w.Int(order) && w.Int(rgb);
            if (ok && (s.rawWidth < 1 || s.rawHeight < 1 || s.rawDepth < 1)) {
                s.helpSection = 2;
                ok = false;
            }
            if (ok) {
                if (order != 0)
                    s.rawLittleEndian = false;
                if (rgb != 0)
                    s.rawPlanar = false;
            }
            break;
        }
        case kOptList:
            s.listInput = true;
            s.volumeOutput = true;
            break;
        case kOptHelp0:
        case kOptHelp1:
        case kOptHelp2:
        case kOptHelp3:
        case kOptHelp4:
            s.helpSection = code - kOptHelp0;
            outcome = Outcome::Help;
            break;
        case kOptInfo:
            s.infoRequested = true;
            break;
        case kOptNoback:
            s.excludeBackground = true;
            break;

        case kOptFlip:
        case kOptMirror:
        case kOptIso:
        case kOptCrop:
        case kOptNegative:
        case kOptGray:
        case kOptRgb:
        case kOptByte:
        case kOptShort:
        case kOptFloat:
        case kOptExp:
        case kOptLog:
        case kOptReverse:
            break;
        case kOptRotate:
            ok = w.Int(s.rotateAngle);
            break;
        case kOptGaussian:
            w.OptionalInt(s.gaussianSigma);
            break;
        case kOptMedian:
            w.OptionalInt(s.medianRadius);
            break;
        case kOptKmean:
            ok = w.Int(s.classCount);
            break;
        case kOptSmall:
            ok = w.Int(s.smallRegionSize);
            break;
        case kOptBorder:
            ok = w.Int(s.borderLeft) && w.Int(s.borderRight) && w.Int(s.borderTop) &&
                 w.Int(s.borderBottom) && w.Int(s.borderFront) && w.Int(s.borderBack) &&
                 w.Int(s.borderMirror) && w.Int(s.borderFill);
            break;
        case kOptCanvas:
            ok = w.Int(s.canvasX) && w.Int(s.canvasY) && w.Int(s.canvasZ);
            break;
        case kOptPixdim:
            ok = w.Float(s.voxelSizeX) && w.Float(s.voxelSizeY) && w.Float(s.voxelSizeZ);
            break;
        case kOptContrast:
            ok = w.Float(s.contrastLow) && w.Float(s.contrastHigh);
            break;
        case kOptScale:
            ok = w.Int(s.scaleX) && w.Int(s.scaleY);
            break;
        case kOptIntensity:
            ok = w.Int(s.intensityOld) && w.Int(s.intensityNew);
            break;
        case kOptAdd:
            ok = w.Float(s.addValue);
            break;
        case kOptSub:
            ok = w.Float(s.subValue);
            break;
        case kOptMul:
            ok = w.Float(s.mulValue);
            break;
        case kOptDiv:
            ok = w.Float(s.divValue);
            break;
        case kOptThres:
            ok = w.IntAsFloat(s.thresholdLow) && w.IntAsFloat(s.thresholdHigh);
            break;
        case kOptHmrf:
            ok = w.Int(s.classCount);
            if (ok)
                w.OptionalFloat(s.hmrfBeta);
            break;
        case kOptIadd:
            ok = w.Name(s.iaddImage);
            break;
        case kOptIsub:
            ok = w.Name(s.isubImage);
            break;
        case kOptImul:
            ok = w.Name(s.imulImage);
            break;
        case kOptIdiv:
            ok = w.Name(s.idivImage);
            break;
        case kOptAverage:
            ok = w.Name(s.averageImage);
            break;
        case kOptDif:
            ok = w.Name(s.difImage);
            break;
        case kOptMask:
            ok = w.Name(s.maskImage);
            break;
        case kOptSuperimpose:
            ok = w.Name(s.superimposeImage);
            break;
        case kOptErosion:
        case kOptDilation:
        case kOptOpening:
        case kOptClosing:
            ok = w.Int(s.kernelType) && s.kernelType >= 1 && s.kernelType <= 2 &&
                 w.Int(s.kernelWidth);
            if (ok) {
                s.kernelHeight = s.kernelWidth;
                if (w.OptionalInt(s.kernelHeight))
                    w.OptionalInt(s.kernelDepth);
            }
            break;
        case kOptHist:
            if (s.outputFormat == 0)
                s.outputFormat = kFormatPNG;
            AddStep(s, code);
            // Everything up to the last argument is passed over. When -hist is itself the last
            // argument the walk ends here (jumping to it again would never end).
            if (w.IsLast())
                outcome = Outcome::EndWalk;
            else
                w.index = w.Count() - 2;
            break;

        case kOptMkmean:
        case kOptMcrop:
            if (code == kOptMkmean)
                ok = w.Int(s.classCount);
            while (ok && w.index + 1 < w.Count()) {
                ++w.index;
                if (w.Current()[0] == '-')
                    ok = false;
                else
                    s.channelNames.emplace_back(w.Current());
            }
            outcome = Outcome::Exclusive;
            break;
        case kOptMorphing:
            ok = w.Int(s.morphFrames) && w.Name(s.morphSourceLandmarks) &&
                 w.Name(s.morphTargetLandmarks) && w.Name(s.morphSourceImage) &&
                 w.Name(s.inputName);
            if (ok && s.outputFormat == 0)
                s.outputFormat = kFormatTIFF;
            outcome = Outcome::Exclusive;
            break;

        default:
            // Not an option: the last argument is the input (unless it is the only one).
            if (!(w.IsLast() && w.index != 1))
                outcome = Outcome::Unknown;
            break;
        }

        if (!ok) {
            PrintUsage(out, s.helpSection);
            return kExitFailure;
        }
        if (outcome == Outcome::Help) {
            PrintUsage(out, s.helpSection);
            return kExitOk;
        }
        if (outcome == Outcome::Unknown) {
            err << "Unknown option: " << w.Current() << '\n';
            err.flush();
            return kExitFailure;
        }
        if (outcome == Outcome::Exclusive) {
            s.steps.assign(1, code);
            return std::nullopt;
        }
        if (IsStepOption(code))
            AddStep(s, code);
        if (outcome == Outcome::EndWalk)
            break;
    }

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

} // namespace pixvat
