// The command line parsed in-process: option values, the step list, the format and output-name
// decisions and the exit statuses of the early stops.
#include "pixvat/cli/CommandLineSettings.h"
#include "pixvat/formats/PvImageFormat.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace pixvat;

namespace {

// exitCode stays empty when parsing lets processing go on and holds the status of an early stop.
struct Parsed {
    std::optional<int> exitCode;
    CommandLineSettings settings;
    std::string out, err;
};

// The program name is put first as argv[0]; the pointers in argv stay valid because args lives
// until parse returns.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "pixvat");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    Parsed p;
    std::ostringstream out, err;
    iotest::WarningCapture warnings;
    p.exitCode = ParseCommandLine(int(argv.size()), argv.data(), p.settings, out, err);
    p.out = out.str();
    // Warnings reported during parsing are appended to standard error so tests can check both
    // together.
    p.err = err.str() + warnings.text();
    return p;
}

bool printedUsage(const Parsed& p) {
    return p.out.find("Usage: PIXVAT [-options] image/image_list \n\n") != std::string::npos;
}

// The input format comes from the input extension or an -i option, the output format from a format
// option or the -output extension. The output name is the input's base name with the new
// extension: "dir/photo.bmp" with -png gives 1, 7 and "photo.png". -output keeps its name as
// written, even "out.Bmp", and -hist produces a PNG.
TEST(CommandLine, FormatAndOutputNameDecisions) {
    const struct {
        std::vector<std::string> args;
        int inputFormat, outputFormat;
        const char* outputName;
        bool volume;
    } cases[] = {
        {{"-png", "dir/photo.bmp"}, 1, 7, "photo.png", false},
        {{"-ipng", "-bmp", "dir/photo"}, 7, 1, "photo.bmp", false},
        {{"-output", "out.gif", "-png", "in.bmp"}, 1, 4, "out.gif", false},
        {{"-output", "out.Bmp", "-flip", "in.ppm"}, 3, 1, "out.Bmp", false},
        {{"-bmp", "C:\\images\\photo.ppm"}, 3, 1, "photo.bmp", false},
        {{"-pgm", "a.b/photo.ppm"}, 3, 2, "photo.pgm", false},
        {{"-ipgm", "-bmp", "a.b/photo"}, 2, 1, "photo.bmp", false},
        {{"-tif", "photo.bmp"}, 1, 150, "photo.tif", true},
        {{"-avw", "photo.bmp"}, 1, 200, "photo.hdr", true},
        {{"-jpg", "photo.bmp"}, 1, 5, "photo.jpg", false},
        {{"-list", "-bmp", "stack.txt"}, 0, 1, "stack.bmp", true},
        {{"-flip", "photo.pgm"}, 2, 2, "photo.pgm", false},
        {{"-hist", "photo.bmp"}, 1, 7, "photo.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Parsed p = parse(c.args);
        ASSERT_FALSE(p.exitCode) << p.err;
        EXPECT_EQ(p.settings.inputFormat, c.inputFormat);
        EXPECT_EQ(p.settings.outputFormat, c.outputFormat);
        EXPECT_EQ(p.settings.outputName, c.outputName);
        EXPECT_EQ(p.settings.volumeOutput, c.volume);
    }
}

// An unknown -output extension only warns; the output format falls back to the input's, PPM here.
TEST(CommandLine, OutputExtensionUnknownFallsBackToInputFormat) {
    const Parsed p = parse({"-output", "out.xyz", "-gray", "in.ppm"});
    ASSERT_FALSE(p.exitCode);
    EXPECT_EQ(p.settings.outputFormat, kFormatPPM);
    EXPECT_NE(p.err.find("ImageReader: out.xyz -- Unknown Image Format XYZ!"), std::string::npos);
}

// Every early stop prints the banner first. Help and nothing-to-do end with 0; unknown options,
// unknown formats and missing or non-numeric values end with 255, the last group by printing
// usage.
TEST(CommandLine, EarlyStopsAndTheirExitStatus) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* err; // expected on standard error, or null
        bool usage;      // the usage text is printed
    } cases[] = {
        {{}, 0, nullptr, true},
        {{"-h"}, 0, nullptr, true},
        {{"-h3"}, 0, nullptr, true},
        {{"photo.bmp"}, 255, "\nUnknown option: photo.bmp\n", false},
        {{"-bogus", "photo.bmp"}, 255, "\nUnknown option: -bogus\n", false},
        {{"-bmp"}, 255, nullptr, true},
        // An unknown option is told as one at the end too: "--help" is no help request.
        {{"--help"}, 255, "\nUnknown option: --help\n", false},
        {{"-flip", "--help"}, 255, "\nUnknown option: --help\n", false},
        {{"-"}, 255, "\nUnknown option: -\n", false},
        {{"-png", "dir/photo"}, 255, "\nUnkown image format of the input file!\n\n", false},
        {{"-output", "out.png", "-png", "in.png"},
         0,
         "\nNo process was chosen, nothing to do!\n",
         false},
        {{"-bmp", "photo.bmp"}, 0, "\nNo process was chosen, nothing to do!\n", false},
        {{"-small", "photo.bmp"}, 255, nullptr, true},
        {{"-rotate", "x", "photo.bmp"}, 255, nullptr, true},
        {{"-erosion", "3", "3", "photo.bmp"}, 255, nullptr, true},
        {{"-output", "-flip", "photo.bmp"}, 255, nullptr, true},
        {{"-iadd", "-x.bmp", "photo.bmp"}, 255, nullptr, true},
        {{"-mcrop", "-a.png", "b.png"}, 255, nullptr, true},
        {{"-morphing", "3", "a.pts", "b.pts"}, 255, nullptr, true},
        {{"-iraw", "256", "256", "10", "7", "0", "0", "photo.raw"}, 255, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.exitCode);
        EXPECT_EQ(*p.exitCode, c.exitCode);
        if (c.err) {
            EXPECT_EQ(p.err, c.err);
        }
        EXPECT_EQ(printedUsage(p), c.usage);
        EXPECT_EQ(p.out.rfind("\nPIXVAT 3.3\t", 0), 0u) << "banner first";
    }
}

// -h3 prints the processing section plus the hint to use -h, -h prints without the hint, and an
// out-of-range raw pixel type, 9, shows the raw image options.
TEST(CommandLine, HelpSectionChosen) {
    EXPECT_NE(parse({"-h3"}).out.find("image processing options:\n"), std::string::npos);
    EXPECT_NE(parse({"-h3"}).out.find("for more options use -h\n"), std::string::npos);
    EXPECT_EQ(parse({"-h"}).out.find("for more options use -h\n"), std::string::npos);
    EXPECT_NE(parse({"-h0"}).out.find("general options:\n"), std::string::npos);
    EXPECT_NE(parse({"-iraw", "1", "1", "1", "9", "0", "0", "x.raw"}).out.find("raw image options"),
              std::string::npos);
}

// Each processing option enters steps once, at its first position, while its values come from the
// last use: the repeated -rotate stays first but holds 45.
TEST(CommandLine, OptionValuesAndStepOrder) {
    Parsed p = parse({"-rotate", "90", "-gray", "-rotate", "45", "photo.bmp"});
    ASSERT_FALSE(p.exitCode);
    EXPECT_EQ(p.settings.steps, (std::vector<int>{kOptRotate, kOptGray}));
    EXPECT_EQ(p.settings.rotateAngle, 45);

    p = parse({"-erosion", "1", "3", "-dilation", "2", "5", "photo.bmp"});
    EXPECT_EQ(p.settings.steps, (std::vector<int>{kOptErosion, kOptDilation}));
    EXPECT_EQ(p.settings.kernelType, 2);
    EXPECT_EQ(p.settings.kernelWidth, 5);

    // Optional kernel height and depth default to the width and to 1.
    p = parse({"-erosion", "1", "3", "4", "2", "photo.bmp"});
    EXPECT_EQ(p.settings.kernelWidth, 3);
    EXPECT_EQ(p.settings.kernelHeight, 4);
    EXPECT_EQ(p.settings.kernelDepth, 2);
    p = parse({"-erosion", "1", "3", "photo.bmp"});
    EXPECT_EQ(p.settings.kernelHeight, 3);
    EXPECT_EQ(p.settings.kernelDepth, 1);

    // Thresholds are taken as whole numbers: 1.5 and 3.7 become 1 and 3.
    p = parse({"-thres", "1.5", "3.7", "photo.bmp"});
    EXPECT_EQ(p.settings.thresholdLow, 1.0f);
    EXPECT_EQ(p.settings.thresholdHigh, 3.0f);

    p = parse({"-hmrf", "3", "0.5", "-jpg", "photo.bmp"});
    EXPECT_EQ(p.settings.classCount, 3);
    EXPECT_EQ(p.settings.hmrfBeta, 0.5f);
    EXPECT_EQ(p.settings.jpegQuality, 85);
    // Without its optional beta -hmrf stores -1; -jpg without a number keeps quality 85.
    p = parse({"-hmrf", "3", "-jpg", "50", "photo.bmp"});
    EXPECT_EQ(p.settings.hmrfBeta, -1.0f);
    EXPECT_EQ(p.settings.jpegQuality, 50);

    p = parse({"-border", "1", "2", "3", "4", "5", "6", "7", "8", "photo.bmp"});
    EXPECT_EQ(p.settings.borderLeft, 1);
    EXPECT_EQ(p.settings.borderBack, 6);
    EXPECT_EQ(p.settings.borderFill, 8);

    p = parse({"-pixdim", "0.5", "1e0", "3", "-contrast", "-10", "300.5", "photo.bmp"});
    EXPECT_EQ(p.settings.voxelSizeX, 0.5f);
    EXPECT_EQ(p.settings.voxelSizeY, 1.0f);
    EXPECT_EQ(p.settings.contrastHigh, 300.5f);

    // The six -iraw numbers fill width, height, depth, pixel type and the two flags; here both
    // flags are 1 and both read back false.
    p = parse({"-iraw", "4", "3", "2", "1", "1", "1", "photo.raw"});
    EXPECT_EQ(p.settings.inputFormat, kFormatRAW);
    EXPECT_EQ(p.settings.rawWidth, 4);
    EXPECT_EQ(p.settings.rawDepth, 2);
    EXPECT_EQ(p.settings.rawPixelType, 1);
    EXPECT_FALSE(p.settings.rawLittleEndian);
    EXPECT_FALSE(p.settings.rawPlanar);

    // The optional number of -gaussian is taken even when it is the last argument, which is
    // then the input name as well.
    p = parse({"-gaussian", "3"});
    EXPECT_EQ(p.settings.gaussianSigma, 3);
    EXPECT_EQ(p.settings.inputName, "3");
}

TEST(CommandLine, HistSkipsToTheLastArgument) {
    // -hist jumps straight to the last argument, so -flip and -bmp are skipped and the output is
    // PNG.
    Parsed p = parse({"-hist", "-flip", "-bmp", "photo.bmp"});
    ASSERT_FALSE(p.exitCode);
    EXPECT_EQ(p.settings.steps, std::vector<int>{kOptHist});
    EXPECT_EQ(p.settings.outputFormat, kFormatPNG);

    // -hist as the last argument ends the walk instead of jumping onto itself for ever.
    p = parse({"-flip", "-hist"});
    ASSERT_TRUE(p.exitCode);
    EXPECT_EQ(*p.exitCode, 255);
    EXPECT_NE(p.err.find("Unkown image format of the input file!"), std::string::npos);
}

TEST(CommandLine, ExclusiveOptionsEndParsing) {
    // -mkmean ends parsing: the earlier -flip is dropped, the class count is read, and every
    // remaining argument becomes a channel name.
    Parsed p = parse({"-flip", "-mkmean", "3", "t1.pgm", "t2.pgm"});
    ASSERT_FALSE(p.exitCode);
    EXPECT_EQ(p.settings.steps, std::vector<int>{kOptMkmean});
    EXPECT_EQ(p.settings.classCount, 3);
    EXPECT_EQ(p.settings.channelNames, (std::vector<std::string>{"t1.pgm", "t2.pgm"}));

    // -morphing reads frames, two landmark files, the source image and the input name; a further
    // argument becomes the output name while the earlier -bmp still decides the format.
    p = parse({"-bmp", "-morphing", "4", "a.pts", "b.pts", "src.png", "dst.png", "ignored.gif"});
    ASSERT_FALSE(p.exitCode);
    EXPECT_EQ(p.settings.steps, std::vector<int>{kOptMorphing});
    EXPECT_EQ(p.settings.morphFrames, 4);
    EXPECT_EQ(p.settings.morphSourceImage, "src.png");
    EXPECT_EQ(p.settings.inputName, "dst.png");
    EXPECT_EQ(p.settings.outputFormat, kFormatBMP);
    EXPECT_EQ(p.settings.outputName, "ignored.gif");

    // Without a format option morphing writes TIFF, yet volumeOutput stays false, unlike -tif.
    p = parse({"-morphing", "4", "a.pts", "b.pts", "src.png", "dst.png"});
    EXPECT_EQ(p.settings.outputFormat, kFormatTIFF);
    EXPECT_FALSE(p.settings.volumeOutput);
}

TEST(CommandLine, InfoStopsBeforeTheOutputDecisions) {
    // -info stops parsing before -bmp changes the output name, which keeps the input's base name
    // and extension.
    const Parsed p = parse({"-info", "-bmp", "dir/photo.pgm"});
    ASSERT_FALSE(p.exitCode);
    EXPECT_TRUE(p.settings.infoOnly);
    EXPECT_EQ(p.settings.outputName, "photo.pgm");
}

TEST(CommandLine, OptionCodes) {
    // The -h forms share codes 26 to 30; any text that does not match exactly, including a changed
    // case, a trailing space, no dash or an empty string, gets 67.
    EXPECT_EQ(OptionCode("-pgm"), 0);
    EXPECT_EQ(OptionCode("-h"), 26);
    EXPECT_EQ(OptionCode("-h0"), 26);
    EXPECT_EQ(OptionCode("-h4"), 30);
    EXPECT_EQ(OptionCode("-iso"), 36);
    EXPECT_EQ(OptionCode("-noback"), 66);
    EXPECT_EQ(OptionCode("-iadd"), 68);
    EXPECT_EQ(OptionCode("-closing"), 80);
    for (const char* notOption : {"-i", "-H", "-PGM", "-pgm ", "pgm", ""})
        EXPECT_EQ(OptionCode(notOption), 67) << notOption;
}

TEST(CommandLine, TextHelpers) {
    const struct {
        const char* text;
        bool number;
    } numbers[] = {{"3", true},    {"-2", true},  {".5", true},   {"1e3", true},
                   {"5abc", true}, {" 7", true},  {"abc", false}, {"-", false},
                   {"", false},    {"e5", false}, {"-x", false}};
    // A leading number is enough ("5abc", " 7"); "e5" and a lone "-" are rejected.
    for (const auto& n : numbers)
        EXPECT_EQ(IsNumber(n.text), n.number) << n.text;

    // Both '/' and '\' count as directory separators.
    EXPECT_EQ(StripDirectory("a/b\\c/photo.png"), "photo.png");
    EXPECT_EQ(StripDirectory("C:\\x\\photo.png"), "photo.png");
    EXPECT_EQ(StripDirectory("a\\b/photo"), "photo");
    EXPECT_EQ(StripDirectory("photo"), "photo");
    // The extension is whatever follows the last dot of the whole path, even inside a directory
    // name; with no dot it is empty.
    EXPECT_EQ(GetExtension("dir.v2/photo"), "v2/photo");
    EXPECT_EQ(GetExtension("photo.tar.gz"), "gz");
    EXPECT_EQ(GetExtension("photo"), "");
}

TEST(ImageFormat, DetectionByExtension) {
    const struct {
        const char* name;
        int code;
        const char* warning; // null: no warning
    } cases[] = {
        {"a.bmp", 1, nullptr},
        {"a.Bmp", 1, nullptr},
        {"a.PGM", 2, nullptr},
        {"a.ppm", 3, nullptr},
        {"a.gif", 4, nullptr},
        {"a.Jpg", 5, nullptr},
        {"a.png", 7, nullptr},
        {"a.ps", 10, nullptr},
        {"a.eps", 10, nullptr},
        {"a.avi", 20, nullptr},
        {"a.mit", 100, nullptr},
        {"a.tif", 150, nullptr},
        {"a.tiff", 150, nullptr},
        {"a.hdr", 200, nullptr},
        {"a.img", 200, nullptr},
        {"a.raw", 300, nullptr},
        {"a.txt", 400, nullptr},
        {"noext", 0, nullptr},
        {"a.jpeg", 0, "ImageReader: a.jpeg -- Unknown Image Format JPEG!"},
        {"a.tiffxx", 0, "ImageReader: a.tiffxx -- Unknown Image Format TIFFX!"},
        {"a.", 0, "ImageReader: a. -- Unknown Image Format !"},
    };
    // Matching ignores case; an unknown extension warns with the extension in upper case, cut to
    // five letters for "tiffxx", and returns 0, while a name with no extension returns 0 silently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iotest::WarningCapture warnings;
        EXPECT_EQ(DetectImageFormat(c.name), c.code);
        EXPECT_EQ(warnings.text(), c.warning ? std::string(c.warning) + "\n" : "");
    }
    iotest::WarningCapture warnings;
    // An extension given separately is used in place of the name's; code 6 has no extension text.
    EXPECT_EQ(DetectImageFormat("noext", "tif"), 150);
    EXPECT_EQ(FormatExtension(200), "hdr");
    EXPECT_EQ(FormatExtension(6), "");
}

} // namespace
