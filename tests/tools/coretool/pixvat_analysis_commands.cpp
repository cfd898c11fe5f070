// coretool's commands for PIXVAT's matrix numerics and warping: the pseudo-inverse of a matrix
// file, the covariance eigen-system of a data file, and one thin-plate-spline warp.
#include "pixvat/analysis/PvEigen.h"
#include "pixvat/analysis/PvLandMark.h"
#include "pixvat/analysis/PvMatrix.h"
#include "pixvat/analysis/PvWarp.h"
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvDiagnostics.h"
#include "platform/settings/InputFile.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <sstream>

namespace coretool {

namespace {

using namespace pixvat;

// The usage strings are shared by the argument checks and the command table, so they always match.
constexpr std::string_view kInverseUsage = "pv-inverse FILE";
constexpr std::string_view kEigenUsage = "pv-eigen FILE";
constexpr std::string_view kWarpUsage = "pv-warp IMAGE FROM TO OUT";

// Rows of blank-separated numbers, one per line (blank lines skipped); nullopt when a word is not
// a number or the file cannot be read.
template <class T>
std::optional<PvMatrix<T>> readRows(const std::string& path) {
    // A regular file only, and a documented cap far above any matrix given to these commands.
    constexpr std::uintmax_t kMaxRowsFileSize = 16u << 20;
    std::string bytes;
    // An unreadable or oversized file gives nullopt, so the caller prints the same message for it
    // as for a non-numeric word.
    if (!platform::readInputFile(path, bytes, nullptr, kMaxRowsFileSize))
        return std::nullopt;
    std::istringstream in(bytes);
    PvMatrix<T> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        PvVector<T> row;
        for (std::string word; words >> word;) {
            // Every word is parsed as a double and then converted to T, so float and double
            // matrices accept the same text.
            const auto value = parseWhole<double>(word);
            if (!value)
                return std::nullopt;
            row.push_back(T(*value));
        }
        // A blank line gives an empty row, which is dropped; rows of different lengths are kept
        // here and checked by the caller.
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

// A row whose size differs from m.Columns() fails the check; an empty matrix has no rows and
// passes.
bool equalRows(const PvMatrix<double>& m) {
    for (const auto& row : m)
        if (row.size() != m.Columns())
            return false;
    return true;
}

int pvInverse(const Args& args) {
    if (args.size() != 1)
        return usageError(kInverseUsage);
    const auto m = readRows<double>(args[0]);
    // Bad input ends with 2, which keeps it apart from the usage error.
    if (!m || !equalRows(*m)) {
        std::fprintf(stderr, "coretool: %s does not hold rows of numbers of one length\n",
                     args[0].c_str());
        return 2;
    }
    // %.17g prints enough digits to read each double back exactly; values are separated by single
    // spaces, with no leading space.
    for (const auto& row : Inverse(*m)) {
        for (std::size_t j = 0; j < row.size(); ++j)
            std::printf("%s%.17g", j ? " " : "", row[j]);
        std::printf("\n");
    }
    return 0;
}

int pvEigen(const Args& args) {
    if (args.size() != 1)
        return usageError(kEigenUsage);
    // Unlike pv-inverse, rows are not checked for equal length here; they are handed to
    // EigenSystem as read.
    const auto data = readRows<float>(args[0]);
    if (!data) {
        std::fprintf(stderr, "coretool: %s does not hold rows of numbers\n", args[0].c_str());
        return 2;
    }
    PvVector<float> mean, values;
    PvMatrix<float> vectors;
    // EigenSystem fills mean, vectors and values; when it returns false, the output is the single
    // word "false" and the exit status is 1.
    if (!EigenSystem(*data, mean, vectors, values)) {
        std::printf("false\n");
        return 1;
    }
    // The helper prints a label, then each value with a leading space; %.9g is enough to read a
    // float back exactly.
    const auto line = [](const char* head, const PvVector<float>& v) {
        std::printf("%s", head);
        for (const float x : v)
            std::printf(" %.9g", double(x));
        std::printf("\n");
    };
    line("mean", mean);
    line("values", values);
    // The eigenvectors follow the mean and values lines, one row per line.
    for (const auto& row : vectors) {
        for (std::size_t j = 0; j < row.size(); ++j)
            std::printf("%s%.9g", j ? " " : "", double(row[j]));
        std::printf("\n");
    }
    return 0;
}

int pvWarp(const Args& args) {
    if (args.size() != 4)
        return usageError(kWarpUsage);
    PvImageReader reader;
    reader.SetFile(args[0], nullptr);
    const auto image = reader.ReadFile();
    PvLandMark from, to;
    // An unreadable image or landmark file ends the command with 255 before any warp.
    if (!image || !from.Read(args[1]) || !to.Read(args[2]))
        return 255;
    const auto warped = ThinPlateWarp(*image, from, to);
    // This newline goes to standard error whether or not the warp gave an image.
    std::fprintf(stderr, "\n");
    // The same reader object is pointed at OUT and used to write the result.
    reader.SetFile(args[3], nullptr);
    // The exit status is 0 only when the warp gave an image and the write succeeded; otherwise it
    // is 255.
    return warped && reader.WriteFile(*warped, false) ? 0 : 255;
}

} // namespace

std::vector<Command> pixvatAnalysisCommands() {
    return {{"pv-inverse", kInverseUsage, pvInverse},
            {"pv-eigen", kEigenUsage, pvEigen},
            {"pv-warp", kWarpUsage, pvWarp}};
}

} // namespace coretool
