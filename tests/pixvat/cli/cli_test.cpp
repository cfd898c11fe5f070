// pixvat's texts as a user sees them: help, usage, error and -info output compared byte for
// byte with golden files (UPDATE_GOLDEN=1 rewrites them), with their exit statuses.
#include "tests/pixvat/formats/io_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

namespace {

using testsupport::RunResult;

// The banner carries the build date and time; golden files hold a placeholder instead.
std::string withoutBuildDate(const std::string& text) {
    static const std::regex date(
        R"((\nPIXVAT 3\.3\t[^\t\n]*\t)[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n)");
    return std::regex_replace(text, date, "$1<BUILD DATE>\n");
}

void expectGolden(const std::string& name, const RunResult& run) {
    const std::string actual = "exit status: " + std::to_string(run.exitCode) +
                               "\n--- standard output\n" + withoutBuildDate(run.out) +
                               "--- standard error\n" + run.err;
    const auto path = iotest::fixture("golden/" + name + ".txt");
    if (const char* update = std::getenv("UPDATE_GOLDEN"); update && std::string(update) == "1") {
        testsupport::writeFile(path, actual);
        return;
    }
    const std::string expected = testsupport::readFile(path);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

struct GoldenCase {
    const char* golden;
    std::vector<std::string> args;
};

// Runs pixvat in the fixture folder, so file names in the output are relative, and compares
// each run with its golden file.
void expectGoldenRuns(const std::vector<GoldenCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        expectGolden(c.golden, iotest::runPixvat(c.args, iotest::fixture("")));
    }
}

TEST(PixvatTexts, HelpAndUsage) {
    expectGoldenRuns({
        {"no_arguments", {}},
        {"help_h", {"-h"}},
        {"help_h0", {"-h0"}},
        {"help_h1", {"-h1"}},
        {"help_h2", {"-h2"}},
        {"help_h3", {"-h3"}},
        {"help_h4", {"-h4"}},
        {"missing_input", {"-bmp"}},
        {"missing_number", {"-small", "photo.bmp"}},
        {"iraw_pixel_type_7", {"-iraw", "256", "256", "10", "7", "0", "0", "photo.raw"}},
    });
}

TEST(PixvatTexts, CommandLineErrors) {
    expectGoldenRuns({
        {"unknown_option_file_name", {"photo.bmp"}},
        {"unknown_option", {"-Flip", "photo.bmp"}},
        {"unknown_input_format", {"-png", "dir/photo"}},
        {"unknown_input_extension", {"-bmp", "photo.jpeg"}},
        {"nothing_to_do", {"-output", "out.pgm", "-bmp", "gray8_comments.pgm"}},
        {"small_not_uchar", {"-small", "2", "-bmp", "colour8.ppm"}},
        {"avi_input", {"-bmp", "movie.avi"}},
        {"raw_type_out_of_range", {"-bmp", "-iraw", "4", "4", "1", "-1", "0", "0", "x.raw"}},
    });
}

TEST(PixvatTexts, UnreadableInputs) {
    expectGoldenRuns({
        {"missing_file", {"-bmp", "no_such_file.pgm"}},
        {"truncated_bmp", {"-pgm", "truncated_pixels.bmp"}},
        {"truncated_pgm", {"-bmp", "truncated_samples.pgm"}},
        {"ascii_pgm", {"-bmp", "ascii_p2.pgm"}},
        {"unsupported_bmp", {"-pgm", "rle8_compressed.bmp"}},
        {"list_incompatible", {"-list", "-bmp", "incompatible.list"}},
    });
}

TEST(PixvatTexts, ImageInformation) {
    expectGoldenRuns({
        {"info_gray8", {"-info", "gray8_comments.pgm"}},
        {"info_gray16", {"-info", "gray16.pgm"}},
        {"info_colour", {"-info", "colour8.ppm"}},
        {"info_list_volume", {"-info", "-list", "volume.list"}},
    });
}

} // namespace
