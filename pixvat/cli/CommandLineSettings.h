// pixvat's command line: the settings record, the option table, the parser and the help texts.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixvat {

/// Exit status of a run that did what was asked (help texts, nothing to do included).
constexpr int kExitOk = 0;
/// Exit status of every failure: bad command line, unreadable input, failed write.
constexpr int kExitFailure = 255;

/// Option codes of the table; 35 belongs to no option, 67 is "not an option".
enum PvOption : int {
    kOptPgm = 0,
    kOptPpm = 1,
    kOptBmp = 2,
    kOptGif = 3,
    kOptPng = 4,
    kOptPs = 5,
    kOptAvw = 6,
    kOptMit = 7,
    kOptTif = 8,
    kOptRaw = 9,
    kOptJpg = 10,
    kOptAvi = 11,
    kOptTxt = 12,
    kOptOutput = 13,
    kOptIpgm = 14,
    kOptIppm = 15,
    kOptIbmp = 16,
    kOptIgif = 17,
    kOptIpng = 18,
    kOptIavw = 19,
    kOptIraw = 20,
    kOptImit = 21,
    kOptIps = 22,
    kOptItif = 23,
    kOptIjpg = 24,
    kOptList = 25,
    kOptHelp0 = 26,
    kOptHelp1 = 27,
    kOptHelp2 = 28,
    kOptHelp3 = 29,
    kOptHelp4 = 30,
    kOptInfo = 31,
    kOptFlip = 32,
    kOptMirror = 33,
    kOptRotate = 34,
    kOptIso = 36,
    kOptGaussian = 37,
    kOptMedian = 38,
    kOptCrop = 39,
    kOptNegative = 40,
    kOptKmean = 41,
    kOptMkmean = 42,
    kOptSmall = 43,
    kOptBorder = 44,
    kOptCanvas = 45,
    kOptPixdim = 46,
    kOptContrast = 47,
    kOptScale = 48,
    kOptGray = 49,
    kOptRgb = 50,
    kOptByte = 51,
    kOptShort = 52,
    kOptMcrop = 53,
    kOptFloat = 54,
    kOptIntensity = 55,
    kOptMorphing = 56,
    kOptAdd = 57,
    kOptSub = 58,
    kOptMul = 59,
    kOptDiv = 60,
    kOptExp = 61,
    kOptLog = 62,
    kOptThres = 63,
    kOptHist = 64,
    kOptHmrf = 65,
    kOptNoback = 66,
    kOptNone = 67,
    kOptIadd = 68,
    kOptIsub = 69,
    kOptImul = 70,
    kOptIdiv = 71,
    kOptReverse = 72,
    kOptAverage = 73,
    kOptDif = 74,
    kOptMask = 75,
    kOptSuperimpose = 76,
    kOptErosion = 77,
    kOptDilation = 78,
    kOptOpening = 79,
    kOptClosing = 80,
};

/// Everything the command line sets; one instance per run, filled before anything is read.
struct CommandLineSettings {
    std::string inputName;
    std::string outputName;
    bool outputNameGiven = false;
    int outputFormat = 0;
    int inputFormat = 0;
    bool listInput = false;
    bool volumeOutput = false;
    bool infoRequested = false;
    bool infoOnly = false;
    bool excludeBackground = false;
    int jpegQuality = 85;
    int aviFrameRate = 15;

    int rawWidth = 0;
    int rawHeight = 0;
    int rawDepth = 1;
    int rawPixelType = 0;
    bool rawLittleEndian = true;
    bool rawPlanar = true;

    float voxelSizeX = 0, voxelSizeY = 0, voxelSizeZ = 0;

    int rotateAngle = 0;
    int scaleX = 0, scaleY = 0;
    int gaussianSigma = 0;
    int medianRadius = 0;
    int classCount = 0;
    float hmrfBeta = -1.0f;
    int smallRegionSize = 0;
    float thresholdLow = 0, thresholdHigh = 0;

    int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;
    int borderFront = 0, borderBack = 0, borderMirror = 0, borderFill = 0;
    int canvasX = 0, canvasY = 0, canvasZ = 0;
    float contrastLow = 0, contrastHigh = 0;
    int intensityOld = 0, intensityNew = 0;

    float addValue = 0, subValue = 0, mulValue = 0, divValue = 0;

    std::string iaddImage, isubImage, imulImage, idivImage;
    std::string averageImage, difImage, maskImage, superimposeImage;

    int kernelType = 0;
    int kernelWidth = 1, kernelHeight = 1, kernelDepth = 1;

    std::vector<std::string> channelNames;

    int morphFrames = 0;
    std::string morphSourceLandmarks, morphTargetLandmarks, morphSourceImage;

    /// Processing options in the order of their first appearance, each at most once.
    std::vector<int> steps;
    int helpSection = 1;
};

/// The option's code by exact, case-sensitive comparison of the whole argument; 67 otherwise.
int OptionCode(std::string_view argument);

/// The option text of a code ("-rotate"); empty for a code without an option.
std::string_view OptionName(int code);

/// True when the option of this code is a processing step.
bool IsStepOption(int code);

/// Fills the settings from the arguments (argv[0] is the program). Prints the banner first.
/// Returns nothing when the run is to go on, or the exit status when it ends here (help texts,
/// usage after a bad argument, unknown option or input format, nothing to do).
std::optional<int> ParseCommandLine(int argc, const char* const* argv,
                                    CommandLineSettings& settings, std::ostream& out,
                                    std::ostream& err);

/// Writes the banner line (program name, credit, build date and time) and flushes.
void PrintBanner(std::ostream& out);

/// Writes the usage line and the help section (1 to 4; anything else is section 0), followed by
/// the pointer to -h after sections 1 to 4.
void PrintUsage(std::ostream& out, int helpSection);

/// The text after the last "/"; when there is none, after the last "\"; else the whole name.
std::string StripDirectory(std::string_view name);
/// The name with text put after its last "." ("a.png" with "seg." gives "a.seg.png"), or at
/// its start when it has none: how results of segmentations and plots are named.
std::string InsertAfterLastDot(std::string_view name, std::string_view text);

/// The text after the last "." of the whole name; empty when there is no ".".
std::string GetExtension(std::string_view name);

/// True when a floating-point number can be read from the start of the text by formatted
/// stream extraction (leading white space skipped, anything after it ignored).
bool IsNumber(std::string_view text);

} // namespace pixvat
