// coretool's pixvat commands: one image operation on an image file, written back by extension
// without the 8-bit conversion.
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/tools/coretool/coretool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace coretool {

namespace {

using pixvat::PvImageBase;

// The argument count for each OP in this text must agree with the count stored in operations();
// pvOp checks the count before running anything.
constexpr std::string_view kPvOpUsage =
    "pv-op IN OUT OP [ARGS...] [--roi X1 X2 Y1 Y2 Z1 Z2]\n"
    "    OP: negative | reverse | add|sub|mul|div V | iadd|isub|imul|idiv|diff|brighter|mask|\n"
    "    superimpose|applymask FILE | darker|average FILE SKIPZERO | mosaic FILE BLOCK |\n"
    "    border L R T B F K FILL VALUE | mirror | flip | rotate DEG KEEPSIZE | scale W H D |\n"
    "    iso | median R | outline | uniform LOW HIGH | gaussian MEAN SIGMA | rician SIGMA |\n"
    "    interp X Y Z (prints the value; OUT - writes nothing)";

// This returns null when ReadFile fails; each caller prints "Can not read" and ends with 255.
std::unique_ptr<PvImageBase> readImage(const std::string& name) {
    pixvat::PvImageReader reader;
    reader.SetFile(name, nullptr);
    return reader.ReadFile();
}

// The operation's arguments, parsed on demand; any that is missing or not a whole number
// (or, for flags, not 0 or 1) marks the call as bad.
struct OpArgs {
    // The operation's own arguments, indexed from 0, which is the first word after OP.
    const Args& args;
    // The flag is sticky: once set, it stays set, so pvOp can check it once after the operation
    // has run.
    bool bad = false;
    // This owns the operand image so that the reference returned by image() stays valid while the
    // operation runs.
    std::unique_ptr<PvImageBase> operand;

    // A missing or unparsable argument sets bad and yields 0, so the operation still runs, but its
    // result is never written.
    float number(std::size_t i) {
        const auto v = i < args.size() ? parseWhole<float>(args[i]) : std::nullopt;
        bad = bad || !v;
        return v.value_or(0.0f);
    }
    int integer(std::size_t i) {
        const auto v = i < args.size() ? parseWhole<int>(args[i]) : std::nullopt;
        bad = bad || !v;
        return v.value_or(0);
    }
    // A value like 2 passes integer() but sets bad here and yields false.
    bool flag(std::size_t i) {
        const int v = integer(i);
        bad = bad || (v != 0 && v != 1);
        return v == 1;
    }
    // The operand image named by argument i; unreadable ones end the command with 255.
    const PvImageBase& image(std::size_t i) {
        // An index past the end sets bad and returns a placeholder made once, so the operation has
        // an image to work on; its result is discarded.
        if (i >= args.size()) {
            bad = true;
            static const auto empty = pixvat::PvCreateImage(65);
            return *empty;
        }
        operand = readImage(args[i]);
        if (!operand) {
            std::fprintf(stderr, "Can not read %s\n", args[i].c_str());
            // This ends the whole process at once with the same 255 that pvOp uses for an
            // unreadable input.
            std::exit(255);
        }
        return *operand;
    }
};

using Op = std::function<std::unique_ptr<PvImageBase>(PvImageBase&, OpArgs&)>;

// Each operation works on the image and may return an image that is written instead.
const std::map<std::string, std::pair<std::size_t, Op>, std::less<>>& operations() {
    using R = std::unique_ptr<PvImageBase>;
    // The key is OP's name, and the value is its argument count and its function; a null R() means
    // the image was changed in place, and the comma operator runs the call before yielding R().
    static const std::map<std::string, std::pair<std::size_t, Op>, std::less<>> ops = {
        {"negative", {0, [](PvImageBase& im, OpArgs&) { return im.Negative(), R(); }}},
        {"reverse", {0, [](PvImageBase& im, OpArgs&) { return R(im.Reverse()); }}},
        {"add", {1, [](PvImageBase& im, OpArgs& a) { return im += a.number(0), R(); }}},
        {"sub", {1, [](PvImageBase& im, OpArgs& a) { return im -= a.number(0), R(); }}},
        {"mul", {1, [](PvImageBase& im, OpArgs& a) { return im *= a.number(0), R(); }}},
        {"div", {1, [](PvImageBase& im, OpArgs& a) { return im /= a.number(0), R(); }}},
        {"iadd", {1, [](PvImageBase& im, OpArgs& a) { return im += a.image(0), R(); }}},
        {"isub", {1, [](PvImageBase& im, OpArgs& a) { return im -= a.image(0), R(); }}},
        {"imul", {1, [](PvImageBase& im, OpArgs& a) { return im *= a.image(0), R(); }}},
        {"idiv", {1, [](PvImageBase& im, OpArgs& a) { return im /= a.image(0), R(); }}},
        {"diff", {1, [](PvImageBase& im, OpArgs& a) { return im.Diff(a.image(0)), R(); }}},
        {"brighter", {1, [](PvImageBase& im, OpArgs& a) { return im.Brighter(a.image(0)), R(); }}},
        {"mask", {1, [](PvImageBase& im, OpArgs& a) { return im.Mask(a.image(0)), R(); }}},
        {"superimpose",
         {1, [](PvImageBase& im, OpArgs& a) { return im.Superimpose(a.image(0)), R(); }}},
        {"applymask",
         {1, [](PvImageBase& im, OpArgs& a) { return im.ApplyMask(a.image(0)), R(); }}},
        {"darker",
         {2, [](PvImageBase& im, OpArgs& a) { return im.Darker(a.image(0), a.flag(1)), R(); }}},
        {"average",
         {2, [](PvImageBase& im, OpArgs& a) { return im.Average(a.image(0), a.flag(1)), R(); }}},
        {"mosaic",
         {2,
          [](PvImageBase& im, OpArgs& a) {
              // A negative block sets bad before the unsigned conversion, so the call is rejected
              // after it runs.
              const int block = a.integer(1);
              a.bad = a.bad || block < 0;
              return im.Mosaic(a.image(0), unsigned(block)), R();
          }}},
        {"border",
         {8,
          [](PvImageBase& im, OpArgs& a) {
              // The arguments are, in order, L R T B F K as integers, FILL as a 0/1 flag and VALUE
              // as a number.
              return im.AddBorder(a.integer(0), a.integer(1), a.integer(2), a.integer(3),
                                  a.integer(4), a.integer(5), a.flag(6), a.number(7)),
                     R();
          }}},
        {"mirror", {0, [](PvImageBase& im, OpArgs&) { return im.Mirror(), R(); }}},
        {"flip", {0, [](PvImageBase& im, OpArgs&) { return im.Flip(), R(); }}},
        {"rotate",
         {2, [](PvImageBase& im, OpArgs& a) { return im.Rotate(a.number(0), a.flag(1)), R(); }}},
        {"scale",
         {3, [](PvImageBase& im,
                OpArgs& a) { return im.Scale(a.integer(0), a.integer(1), a.integer(2)), R(); }}},
        {"iso", {0, [](PvImageBase& im, OpArgs&) { return im.Isotropic(im), R(); }}},
        {"median",
         {1, [](PvImageBase& im, OpArgs& a) { return im.MedianFilter(a.integer(0)), R(); }}},
        {"outline",
         {0,
          [](PvImageBase& im, OpArgs&) {
              // Like reverse, this returns a new image, which is written in place of the input.
              R out = pixvat::PvCreateImage(65);
              im.GetOutline(*out);
              return out;
          }}},
        {"uniform",
         {2, [](PvImageBase& im,
                OpArgs& a) { return im.AddUniformNoise(a.number(0), a.number(1)), R(); }}},
        {"gaussian",
         {2, [](PvImageBase& im,
                OpArgs& a) { return im.AddGaussianNoise(a.number(0), a.number(1)), R(); }}},
        {"rician",
         {1, [](PvImageBase& im, OpArgs& a) { return im.AddRicianNoise(a.number(0)), R(); }}},
    };
    return ops;
}

int pvOp(const Args& given) {
    Args args = given;
    // --roi takes six values; takeOption removes only one, so find it here.
    std::optional<std::vector<int>> roi;
    // Only the first --roi is handled; the loop stops after removing it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--roi")
            continue;
        // Six values must follow --roi; for example, with nine words and --roi at index 3, 3+6=9
        // is not below 9, so a value is missing.
        if (i + 6 >= args.size())
            return usageError(kPvOpUsage);
        std::vector<int> bounds;
        for (std::size_t k = 1; k <= 6; ++k) {
            const auto v = parseWhole<int>(args[i + k]);
            if (!v || *v < 0)
                return usageError(kPvOpUsage);
            bounds.push_back(*v);
        }
        roi = bounds;
        // Removing --roi and its six values leaves IN OUT OP ARGS in positions 0 upward.
        args.erase(args.begin() + long(i), args.begin() + long(i) + 7);
        break;
    }
    if (args.size() < 3)
        return usageError(kPvOpUsage);
    const std::string in = args[0], out = args[1], name = args[2];
    const Args opArgs(args.begin() + 3, args.end());
    const bool interp = name == "interp";
    const auto found = operations().find(name);
    // interp has no entry in the map and takes three arguments; the conditional reads
    // found->second only when name is not interp, so the end iterator is never dereferenced.
    if ((!interp && found == operations().end()) ||
        opArgs.size() != (interp ? 3 : found->second.first))
        return usageError(kPvOpUsage);

    auto image = readImage(in);
    if (!image) {
        std::fprintf(stderr, "Can not read %s\n", in.c_str());
        return 255;
    }
    // The bounds go to SetROI in the order given: X1 X2 Y1 Y2 Z1 Z2.
    if (roi)
        image->SetROI(unsigned((*roi)[0]), unsigned((*roi)[1]), unsigned((*roi)[2]),
                      unsigned((*roi)[3]), unsigned((*roi)[4]), unsigned((*roi)[5]));
    OpArgs a{opArgs, false, nullptr};
    std::unique_ptr<PvImageBase> result;
    if (interp) {
        // interp only reads the image and prints the interpolated intensity; no operation changes
        // the image.
        const float x = a.number(0), y = a.number(1), z = a.number(2);
        if (a.bad)
            return usageError(kPvOpUsage);
        std::printf("%.9g\n", image->IGetInterpolatedIntensity(x, y, z));
    } else {
        // A bad argument is found while the operation runs; nothing is written then.
        result = found->second.second(*image, a);
        if (a.bad)
            return usageError(kPvOpUsage);
    }
    // OUT "-" skips the write for interp and for any operation, and the command still ends with 0.
    if (out == "-")
        return 0;
    // The returned image is written when there is one; otherwise the image the operation changed
    // in place is written.
    PvImageBase& written = result ? *result : *image;
    // The ROI applies only to the operation and is cleared before the write.
    written.ResetROI();
    pixvat::PvImageReader writer;
    writer.SetFile(out, nullptr);
    // The image writers report through warnings; the system's reason is what the failed call
    // left in errno.
    errno = 0;
    if (!writer.WriteFile(written, false)) {
        const int reason = errno;
        if (reason != 0)
            std::fprintf(stderr, "coretool: cannot write %s: %s\n", out.c_str(),
                         std::strerror(reason));
        else
            std::fprintf(stderr, "coretool: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

} // namespace

// pv-op is the only command in this group; each OP is chosen inside it.
std::vector<Command> pixvatCommands() {
    return {{"pv-op", kPvOpUsage, pvOp}};
}

} // namespace coretool
