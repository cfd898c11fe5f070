// The processing driver. Steps are found by their option code in one table; a step whose
// operation is still to come has no handler there, and a run that asks for it is refused
// before anything is read.
#include "pixvat/cli/pixvat_main.h"

#include "pixvat/analysis/PvCrop.h"
#include "pixvat/analysis/PvFilter.h"
#include "pixvat/analysis/PvLandMark.h"
#include "pixvat/analysis/PvMorphology.h"
#include "pixvat/analysis/PvMultiSpectral.h"
#include "pixvat/analysis/PvRegion.h"
#include "pixvat/analysis/PvSegmentation.h"
#include "pixvat/analysis/PvWarp.h"
#include "pixvat/cli/CommandLineSettings.h"
#include "pixvat/formats/PvImageFormat.h"
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvPixelCode.h"
#include "pixvat/ops/PvImageFactory.h"
#include "platform/save/Syncs.h"
#include "platform/settings/InputFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

namespace pixvat {

namespace {

/// What a step works on: the settings (some steps rename the output), the reader for operand
/// images, and the current image, which a step may replace.
struct StepContext {
    CommandLineSettings& settings;
    PvImageReader& reader;
    std::unique_ptr<PvImageBase>& image;
    std::ostream& err;
};

/// Runs one step on the current image; returns an exit status when the run must end here.
using StepHandler = std::optional<int> (*)(StepContext&);

void Replace(StepContext& c, std::unique_ptr<PvImageBase> next) {
    c.image = std::move(next);
}

std::optional<int> StepPixdim(StepContext& c) {
    c.image->voxelSizeX = c.settings.voxelSizeX;
    c.image->voxelSizeY = c.settings.voxelSizeY;
    c.image->voxelSizeZ = c.settings.voxelSizeZ;
    return std::nullopt;
}

// The display range becomes the window that maps onto 0..255 of a new 8-bit image.
std::optional<int> StepContrast(StepContext& c) {
    auto byteImage = NewByteImage(*c.image);
    c.image->displayLow = c.settings.contrastLow;
    c.image->displayHigh = c.settings.contrastHigh;
    c.image->CopyPixelsTo(*byteImage, 0, 255.0f);
    Replace(c, std::move(byteImage));
    return std::nullopt;
}

// Steps that replace the image by a conversion of it (-gray, -byte, -short, -float, -exp, -log).
template <std::unique_ptr<PvImageBase> (*Convert)(const PvImageBase&)>
std::optional<int> StepConvert(StepContext& c) {
    Replace(c, Convert(*c.image));
    return std::nullopt;
}

// A colour image stays current as it is.
std::optional<int> StepRgb(StepContext& c) {
    c.image = ConvertToRGB(std::move(c.image));
    return std::nullopt;
}

// The gray intensity of an 8-bit image, with one value replaced by another (low 8 bits each).
std::optional<int> StepIntensity(StepContext& c) {
    if (PvElementKind(int(c.image->pixelCode)) != 1) {
        c.err << "BYTE image is required!\n";
        return kExitFailure;
    }
    auto gray = PvCreateImage(65);
    c.image->CopyPixelsTo(*gray, 0, 0);
    const auto from = static_cast<unsigned char>(c.settings.intensityOld);
    const auto to = static_cast<unsigned char>(c.settings.intensityNew);
    for (unsigned char* p = gray->data; p != gray->dataEnd; ++p)
        if (*p == from)
            *p = to;
    Replace(c, std::move(gray));
    return std::nullopt;
}

// Steps that call one operation of the current image in place.
template <void (*Run)(PvImageBase&, const CommandLineSettings&)>
std::optional<int> StepInPlace(StepContext& c) {
    Run(*c.image, c.settings);
    return std::nullopt;
}

void RunFlip(PvImageBase& image, const CommandLineSettings&) {
    image.Flip();
}
void RunMirror(PvImageBase& image, const CommandLineSettings&) {
    image.Mirror();
}
void RunRotate(PvImageBase& image, const CommandLineSettings& s) {
    image.Rotate(float(s.rotateAngle), false);
}
void RunIso(PvImageBase& image, const CommandLineSettings&) {
    image.Isotropic(image);
}
void RunMedian(PvImageBase& image, const CommandLineSettings& s) {
    image.MedianFilter(s.medianRadius);
}
void RunNegative(PvImageBase& image, const CommandLineSettings&) {
    image.Negative();
}
// Four margins; the new voxels take the fill value unless the mirror switch is 1.
void RunBorder(PvImageBase& image, const CommandLineSettings& s) {
    image.AddBorder(s.borderLeft, s.borderRight, s.borderTop, s.borderBottom, s.borderMirror != 1,
                    float(s.borderFill));
}
// The canvas is centred: the first side gets half the change (toward zero), the other the rest.
void RunCanvas(PvImageBase& image, const CommandLineSettings& s) {
    const auto margins = [](int wanted, unsigned extent, int& first, int& second) {
        const std::int64_t change = std::int64_t(wanted) - extent;
        const std::int64_t a = change / 2;
        const auto toInt = [](std::int64_t v) {
            return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        };
        first = toInt(a);
        second = toInt(change - a);
    };
    int l, r, t, b, f, k;
    margins(s.canvasX, image.width, l, r);
    margins(s.canvasY, image.height, t, b);
    margins(s.canvasZ, image.depth, f, k);
    image.AddBorder(l, r, t, b, f, k, true, 0.0f);
}
void RunScale(PvImageBase& image, const CommandLineSettings& s) {
    image.Scale(s.scaleX, s.scaleY, -1);
}
void RunAdd(PvImageBase& image, const CommandLineSettings& s) {
    image += s.addValue;
}
void RunSub(PvImageBase& image, const CommandLineSettings& s) {
    image -= s.subValue;
}
void RunMul(PvImageBase& image, const CommandLineSettings& s) {
    image *= s.mulValue;
}
void RunDiv(PvImageBase& image, const CommandLineSettings& s) {
    image /= s.divValue;
}

std::optional<int> StepReverse(StepContext& c) {
    Replace(c, std::unique_ptr<PvImageBase>(c.image->Reverse()));
    return std::nullopt;
}

// Two-image steps: the operand named by the setting is read, used once and released. An
// operand that cannot be read ends the run before anything is written.
template <std::string CommandLineSettings::*Name, void (*Run)(PvImageBase&, const PvImageBase&)>
std::optional<int> StepWithOperand(StepContext& c) {
    const std::string& name = c.settings.*Name;
    c.reader.SetFile(name, nullptr);
    const std::unique_ptr<PvImageBase> operand = c.reader.ReadFile();
    if (!operand) {
        c.err << "Can not read " << name << "\n";
        return kExitFailure;
    }
    Run(*c.image, *operand);
    return std::nullopt;
}

void RunIadd(PvImageBase& image, const PvImageBase& operand) {
    image += operand;
}
void RunIsub(PvImageBase& image, const PvImageBase& operand) {
    image -= operand;
}
void RunImul(PvImageBase& image, const PvImageBase& operand) {
    image *= operand;
}
void RunIdiv(PvImageBase& image, const PvImageBase& operand) {
    image /= operand;
}
void RunAverage(PvImageBase& image, const PvImageBase& operand) {
    image.Average(operand, false);
}
void RunDif(PvImageBase& image, const PvImageBase& operand) {
    image.Diff(operand);
}
void RunMask(PvImageBase& image, const PvImageBase& operand) {
    image.Mask(operand);
}
void RunSuperimpose(PvImageBase& image, const PvImageBase& operand) {
    image.Superimpose(operand);
}

// -morphing: the frames from the source image to the input (the target), stacked as slices.
std::optional<int> StepMorphing(StepContext& c) {
    const CommandLineSettings& s = c.settings;
    auto morphed = MorphImages(s.morphSourceImage, s.inputName, s.morphSourceLandmarks,
                               s.morphTargetLandmarks, s.morphFrames, c.err);
    if (!morphed)
        return kExitFailure;
    Replace(c, std::move(morphed));
    return std::nullopt;
}

void RunGaussian(PvImageBase& image, const CommandLineSettings& s) {
    GaussianBlur(image, float(s.gaussianSigma), false);
}
void RunCrop(PvImageBase& image, const CommandLineSettings&) {
    CropToObject(image);
}
void RunThres(PvImageBase& image, const CommandLineSettings& s) {
    RemoveOutlier(image, s.thresholdLow, s.thresholdHigh, false);
}

// The morphology steps share one kernel setting.
template <void (*Operation)(PvImageBase&, const std::vector<PvPoint3>&)>
void RunMorphology(PvImageBase& image, const CommandLineSettings& s) {
    Operation(image,
              MakeStepKernel(image, s.kernelType, s.kernelWidth, s.kernelHeight, s.kernelDepth));
}

// A step whose result is a new image named with a word before the extension ("seg.",
// "hist.") unless -output named the file.
void ReplaceAndRename(StepContext& c, std::unique_ptr<PvImageBase> next, const char* word) {
    Replace(c, std::move(next));
    if (!c.settings.outputNameGiven)
        c.settings.outputName = InsertAfterLastDot(c.settings.outputName, word);
}

// -kmean: the classes of the tree k-means (at most 10), each voxel labelled with the nearest.
std::optional<int> StepKmean(StepContext& c) {
    const int classes = c.settings.classCount;
    std::vector<float> means(std::size_t(std::max(classes, 1)), 0.0f);
    TreeKMean(*c.image, classes, c.settings.excludeBackground, means.data());
    auto labels = PvCreateImage(65);
    Classification(*c.image, *labels, std::min(classes, 10), c.settings.excludeBackground,
                   means.data());
    ReplaceAndRename(c, std::move(labels), "seg.");
    return std::nullopt;
}

// -hmrf: beta held to [-3, 3] and passed negated, so the default -1 runs a fixed beta of 1.
std::optional<int> StepHmrf(StepContext& c) {
    c.settings.hmrfBeta = std::clamp(c.settings.hmrfBeta, -3.0f, 3.0f);
    auto labels = PvCreateImage(65);
    MRF_EM(*c.image, *labels, c.settings.classCount, c.settings.excludeBackground,
           -c.settings.hmrfBeta);
    ReplaceAndRename(c, std::move(labels), "seg.");
    return std::nullopt;
}

// -hist: the 256-bin histogram of the image drawn as a 256 x 100 plot.
std::optional<int> StepHist(StepContext& c) {
    unsigned bins[256] = {};
    c.image->GetHistogram(bins, 256, c.settings.excludeBackground, 0, 0.0f, 0.0f);
    auto plot = PvCreateImage(65);
    PlotHistogram(*plot, bins, 1.0f);
    ReplaceAndRename(c, std::move(plot), "hist.");
    return std::nullopt;
}

// -small: every slice labelled on its own in 2D; 8-bit gray images only.
std::optional<int> StepSmall(StepContext& c) {
    PvImageBase& image = *c.image;
    if (image.pixelCode != 65) {
        c.err << "Input is not a uchar image!\n";
        return kExitFailure;
    }
    PvRegion region;
    // Each slice narrows the ROI to itself, so the slice count is taken once, before the loop.
    const unsigned slices = image.roiDepth;
    for (unsigned z = 0; z < slices; ++z) {
        const unsigned slice = std::min(z, image.depth - 1);
        image.SetROI(image.roiX1, image.roiX2, image.roiY1, image.roiY2, slice, slice);
        region.Find(image, true, false);
        region.RemoveSmall(c.settings.smallRegionSize);
    }
    image.ResetROI();
    return std::nullopt;
}

struct StepEntry {
    int code;
    StepHandler run; ///< null: the operation is not in this version yet
};

// Every processing option and what runs for it.
const StepEntry kSteps[] = {
    {kOptFlip, StepInPlace<RunFlip>},
    {kOptMirror, StepInPlace<RunMirror>},
    {kOptRotate, StepInPlace<RunRotate>},
    {kOptIso, StepInPlace<RunIso>},
    {kOptGaussian, StepInPlace<RunGaussian>},
    {kOptMedian, StepInPlace<RunMedian>},
    {kOptCrop, StepInPlace<RunCrop>},
    {kOptNegative, StepInPlace<RunNegative>},
    {kOptKmean, StepKmean},
    {kOptSmall, StepSmall},
    {kOptBorder, StepInPlace<RunBorder>},
    {kOptCanvas, StepInPlace<RunCanvas>},
    {kOptPixdim, StepPixdim},
    {kOptContrast, StepContrast},
    {kOptScale, StepInPlace<RunScale>},
    {kOptGray, StepConvert<ConvertToGray>},
    {kOptRgb, StepRgb},
    {kOptByte, StepConvert<ConvertToByte>},
    {kOptShort, StepConvert<ConvertToShort>},
    {kOptFloat, StepConvert<ConvertToFloat>},
    {kOptIntensity, StepIntensity},
    {kOptMorphing, StepMorphing},
    {kOptAdd, StepInPlace<RunAdd>},
    {kOptSub, StepInPlace<RunSub>},
    {kOptMul, StepInPlace<RunMul>},
    {kOptDiv, StepInPlace<RunDiv>},
    {kOptExp, StepConvert<ExpImage>},
    {kOptLog, StepConvert<LogImage>},
    {kOptThres, StepInPlace<RunThres>},
    {kOptHist, StepHist},
    {kOptHmrf, StepHmrf},
    {kOptIadd, StepWithOperand<&CommandLineSettings::iaddImage, RunIadd>},
    {kOptIsub, StepWithOperand<&CommandLineSettings::isubImage, RunIsub>},
    {kOptImul, StepWithOperand<&CommandLineSettings::imulImage, RunImul>},
    {kOptIdiv, StepWithOperand<&CommandLineSettings::idivImage, RunIdiv>},
    {kOptReverse, StepReverse},
    {kOptAverage, StepWithOperand<&CommandLineSettings::averageImage, RunAverage>},
    {kOptDif, StepWithOperand<&CommandLineSettings::difImage, RunDif>},
    {kOptMask, StepWithOperand<&CommandLineSettings::maskImage, RunMask>},
    {kOptSuperimpose, StepWithOperand<&CommandLineSettings::superimposeImage, RunSuperimpose>},
    {kOptErosion, StepInPlace<RunMorphology<Erode>>},
    {kOptDilation, StepInPlace<RunMorphology<Dilate>>},
    {kOptOpening, StepInPlace<RunMorphology<Open>>},
    {kOptClosing, StepInPlace<RunMorphology<Close>>},
};

StepHandler FindStep(int code) {
    for (const auto& step : kSteps)
        if (step.code == code)
            return step.run;
    return nullptr;
}

// Refuses, before anything is read, a run that needs a step this version lacks, or one that
// would write its volume over its own image list.
std::optional<int> CheckAvailable(const CommandLineSettings& s, std::ostream& err) {
    for (const int code : s.steps) {
        if (!FindStep(code)) {
            err << "The option " << OptionName(code)
                << " is not available in this version of PIXVAT yet!\n";
            return kExitFailure;
        }
    }
    if (s.listInput && !s.infoOnly && platform::sameFile(s.outputName, s.inputName)) {
        err << "The output file " << s.outputName
            << " is the image list itself; choose another name with -output or a format "
               "option!\n";
        return kExitFailure;
    }
    return std::nullopt;
}

void PrintMeanAndRange(std::ostream& out, float mean, float sd, float min, float max) {
    out << "    mean: " << mean << "\tstddev: " << sd << std::endl;
    out << "    min: " << min << "\tmax: " << max << std::endl;
}

// Images of a format below 100 hold 8 bits: anything else is mapped onto 0..255 through the
// automatic contrast window first.
void ConvertForOutput(std::unique_ptr<PvImageBase>& image, int outputFormat) {
    if (PvElementKind(int(image->pixelCode)) == 1 || outputFormat >= kFirstTypedFormat)
        return;
    auto byteImage = NewByteImage(*image);
    float contrast = 0, brightness = 0;
    image->GetAutoContrast(&contrast, &brightness);
    image->SetContrast(contrast, brightness);
    image->CopyPixelsTo(*byteImage, 0, 0);
    image = std::move(byteImage);
}

bool WriteOutput(PvImageBase& image, const CommandLineSettings& s, PvImageReader& reader,
                 std::ostream& err) {
    if (s.volumeOutput) {
        image.spentOnWrite = true; // the image's last use
        reader.SetFile(s.outputName, nullptr);
        if (!reader.WriteFile(image, false))
            return false;
        err << "Image " << s.outputName << " written successfully!\n";
        return true;
    }
    // One file per slice: every slice is written beside its target first, and they are put in
    // place together only when all are complete, so a failed slice leaves no new file and no
    // old one replaced.
    PvWriteSet slices;
    std::vector<std::string> names;
    const unsigned n = image.roiDepth;
    // A single file is the image's last use.
    image.spentOnWrite = n == 1;
    for (unsigned z = 0; z < n; ++z) {
        const unsigned slice = z < image.depth ? z : image.depth - 1;
        image.SetROI(image.roiX1, image.roiX2, image.roiY1, image.roiY2, slice, slice);
        names.push_back(SliceFileName(s.outputName, z, n));
        reader.SetFile(names.back(), s.outputFormat);
        if (!slices.Add(reader, image, false))
            return false;
    }
    if (!slices.Commit())
        return false;
    for (const std::string& name : names)
        err << "Image " << name << " written successfully!\n";
    return true;
}

} // namespace

void PrintImageInfo(std::ostream& out, const PvImageBase& image, const std::string& name) {
    out << std::endl;
    out << PixelTypeName(int(image.pixelCode)) << " Image: " << name << std::endl;
    out << "Image Size: " << image.roiWidth << " x " << image.roiHeight << " x " << image.roiDepth
        << std::endl;
    out << "Pixel Size: " << image.voxelSizeX << " x " << image.voxelSizeY << " x "
        << image.voxelSizeZ << std::endl;
    float min = 0, max = 0, mean = 0, sd = 0;
    image.GetMinMax(&min, &max, true, 0);
    const std::size_t count = image.GetMeanStdDev(&mean, &sd, true, 0);
    out << "Excluding background pixels (0): " << std::endl;
    PrintMeanAndRange(out, mean, sd, min, max);
    out << "    number of pixels: " << count << std::endl;
    image.GetMinMax(&min, &max, false, 0);
    image.GetMeanStdDev(&mean, &sd, false, 0);
    out << "Including background pixels (0): " << std::endl;
    PrintMeanAndRange(out, mean, sd, min, max);
    if (PvIsColourCode(int(image.pixelCode))) {
        for (int channel = 1; channel <= 3; ++channel) {
            image.GetMinMax(&min, &max, false, channel);
            image.GetMeanStdDev(&mean, &sd, false, channel);
            out << "Channel " << channel << ":" << std::endl;
            PrintMeanAndRange(out, mean, sd, min, max);
        }
    }
}

std::string SliceFileName(const std::string& name, unsigned z, unsigned n) {
    if (n <= 1)
        return name;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + std::to_string(z);
    return name.substr(0, dot) + std::to_string(z) + name.substr(dot);
}

std::unique_ptr<PvImageBase> ReadImageList(const std::string& name, std::ostream& out) {
    // Only a regular file is read, up to the size it has when opened and a documented cap
    // far above any list of image names.
    std::string bytes;
    std::string error;
    if (!platform::readInputFile(name, bytes, &error, kMaxListFileSize)) {
        if (platform::isTooLarge(error))
            out << "List file " << name << " is too large!\n";
        else
            out << "Can not open list file " << name << "!\n";
        return nullptr;
    }
    std::istringstream list(bytes);
    list.imbue(std::locale::classic());
    float sizeX = 1, sizeY = 1, sizeZ = 1;
    if (list.peek() == '#') {
        list.get();
        if (!(list >> sizeX >> sizeY >> sizeZ)) {
            out << "Can not read the voxel size in list file " << name << "!\n";
            return nullptr;
        }
    }

    PvImageReader reader;
    std::vector<std::unique_ptr<PvImageBase>> images;
    // The images and the volume made of them are held to the bound of one read of all their
    // files together, one floor for them all (each image is first read within its own file's
    // bound): a list that names a small file again and again does not get the floor each time.
    std::uint64_t filesBytes = 0, imageBytes = 0;
    std::string line;
    // The rest of a "#" line is read as the first name; empty names yield nothing silently.
    while (std::getline(list, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        reader.SetFile(line, nullptr);
        std::uint64_t fileBytes = 0;
        auto image = reader.ReadFile(&fileBytes);
        if (!image)
            continue;
        filesBytes += fileBytes;
        imageBytes += std::uint64_t(image->voxelCount) * image->bytesPerVoxel;
        if (imageBytes > ReadAllowance(filesBytes) / 2) {
            out << "Images of list file " << name << " are larger than their files!\n";
            return nullptr;
        }
        images.push_back(std::move(image));
    }
    if (images.empty()) {
        out << "No image could be read from list file " << name << "!\n";
        return nullptr;
    }
    for (std::size_t i = 1; i < images.size(); ++i) {
        const PvImageBase& a = *images[i - 1];
        const PvImageBase& b = *images[i];
        if (a.roiWidth != b.roiWidth || a.roiHeight != b.roiHeight || a.pixelCode != b.pixelCode) {
            out << "Image " << i - 1 << " and image " << i << " are not compatible!" << std::endl;
            return nullptr;
        }
    }

    const PvImageBase& first = *images.front();
    auto volume = TypeCopyFrom(first);
    volume->Resize(first.roiWidth, first.roiHeight, static_cast<unsigned>(images.size()));
    // Slice k takes the first ROI slice of image k, row by row.
    for (std::size_t k = 0; k < images.size(); ++k) {
        const PvImageBase& image = *images[k];
        unsigned char* dst = volume->data + k * volume->sliceBytes;
        for (unsigned y = 0; y < image.roiHeight; ++y)
            std::memcpy(dst + y * volume->rowBytes, image.roiBegin + y * image.rowBytes,
                        image.roiRowBytes);
    }
    volume->voxelSizeX = sizeX;
    volume->voxelSizeY = sizeY;
    volume->voxelSizeZ = sizeZ;
    return volume;
}

std::unique_ptr<PvImageBase> MorphImages(const std::string& sourceName,
                                         const std::string& targetName,
                                         const std::string& sourceLandmarks,
                                         const std::string& targetLandmarks, int frames,
                                         std::ostream& err) {
    PvImageReader reader;
    reader.SetFile(sourceName, nullptr);
    const std::unique_ptr<PvImageBase> source = reader.ReadFile();
    if (!source) {
        err << "\nCan not open the source image " << sourceName << std::endl;
        return nullptr;
    }
    reader.SetFile(targetName, nullptr);
    const std::unique_ptr<PvImageBase> target = reader.ReadFile();
    if (!target) {
        err << "\nCan not open the target image " << targetName << std::endl;
        return nullptr;
    }
    PvLandMark from, to;
    if (!from.Read(sourceLandmarks)) {
        err << "\nCan not open the source landmark file " << sourceLandmarks << std::endl;
        return nullptr;
    }
    if (!to.Read(targetLandmarks)) {
        err << "\nCan not open the target landmark file " << targetLandmarks << std::endl;
        return nullptr;
    }
    err << "\n";
    PvImageList list;
    list.Morphing(*source, *target, from, to, frames);
    if (list.images.empty() || !list.images.front())
        return nullptr; // a fatal report that returned
    // Slice k of the volume is the first slice of frame k; every frame has frame 0's size.
    const PvImageBase& first = *list.images.front();
    auto volume = TypeCopyFrom(first);
    volume->Resize(first.roiWidth, first.roiHeight, unsigned(list.images.size()));
    for (std::size_t k = 0; k < list.images.size(); ++k) {
        const PvImageBase& frame = *list.images[k];
        std::memcpy(volume->data + k * volume->sliceBytes, frame.data,
                    std::min(volume->sliceBytes, frame.sliceBytes));
    }
    return volume;
}

namespace {

// Reads the channel images of -mkmean and -mcrop in order; empty after "Can not read " and
// the name of the first that can not be read.
std::vector<std::unique_ptr<PvImageBase>> ReadChannels(const CommandLineSettings& s,
                                                       PvImageReader& reader, std::ostream& err) {
    std::vector<std::unique_ptr<PvImageBase>> channels;
    err << "Reading channel images...\n";
    for (const std::string& name : s.channelNames) {
        reader.SetFile(name, nullptr);
        channels.push_back(reader.ReadFile());
        if (!channels.back()) {
            err << "Can not read " << name << "\n";
            return {};
        }
    }
    return channels;
}

// -mkmean: the channel images, one feature vector per voxel, classified into a label image that
// is written under the output name ("seg." put into the last channel's name unless -output came
// first). Nothing else of the run happens.
int RunMultiSpectral(const CommandLineSettings& s, std::ostream& err) {
    PvImageReader reader;
    const auto channels = ReadChannels(s, reader, err);
    if (channels.empty())
        return kExitFailure;
    err << s.classCount << " spectral K-means segmentation...\n";
    std::vector<const PvImageBase*> images;
    for (const auto& channel : channels)
        images.push_back(channel.get());
    auto labels = PvCreateImage(65);
    MultiSpectralKMean(images, *labels, s.classCount, s.excludeBackground);
    const std::string outputName =
        s.outputNameGiven ? s.outputName : InsertAfterLastDot(s.outputName, "seg.");
    err << "Writing segmentation " << outputName << "...";
    reader.SetFile(outputName, nullptr);
    const bool written = labels->IsValid() && reader.WriteFile(*labels, false);
    err << "\ndone!\n";
    return written ? kExitOk : kExitFailure;
}

// -mcrop: the channel images cut to the union of their object boxes, each written under its
// own base name into the current folder, in the format of its extension. The files go in
// place together, so a channel that can not be written leaves every file as it was.
int RunMultiCrop(const CommandLineSettings& s, std::ostream& err) {
    PvImageReader reader;
    const auto channels = ReadChannels(s, reader, err);
    if (channels.empty() && !s.channelNames.empty())
        return kExitFailure;
    err << "Cropping...\n";
    std::vector<PvImageBase*> images;
    for (const auto& channel : channels)
        images.push_back(channel.get());
    MultiCrop(images);
    err << "Writing channel images...";
    PvWriteSet outputs;
    bool written = true;
    for (std::size_t i = 0; i < channels.size() && written; ++i) {
        reader.SetFile(StripDirectory(s.channelNames[i]), nullptr);
        written = outputs.Add(reader, *channels[i], false);
    }
    written = written && outputs.Commit();
    err << "\ndone!\n";
    return written ? kExitOk : kExitFailure;
}

} // namespace

int PixvatMain(int argc, const char* const* argv) {
    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
    CommandLineSettings s;
    if (auto exitCode = ParseCommandLine(argc, argv, s, out, err))
        return *exitCode;
    if (!s.steps.empty() && s.steps.front() == kOptMkmean)
        return RunMultiSpectral(s, err);
    if (!s.steps.empty() && s.steps.front() == kOptMcrop)
        return RunMultiCrop(s, err);
    if (auto exitCode = CheckAvailable(s, err))
        return *exitCode;

    const auto start = std::chrono::steady_clock::now();
    PvImageReader reader;
    std::unique_ptr<PvImageBase> image;
    if (s.listInput) {
        image = ReadImageList(s.inputName, out);
    } else {
        // The file the output replaces lets its cached pages go before the image is read, and
        // the image takes their memory.
        if (!s.infoOnly && s.outputNameGiven && !platform::sameFile(s.outputName, s.inputName))
            platform::save::releaseCachedPages(s.outputName);
        reader.SetFile(s.inputName, s.inputFormat);
        // Scaling only reads the picture, into a new one: the file's own pages may serve it,
        // and no fresh memory is taken for it. (A picture written as it was read is better
        // read into memory of its own, which then serves the written file's pages.)
        reader.onlyRead =
            !s.steps.empty() &&
            std::all_of(s.steps.begin(), s.steps.end(), [](int code) { return code == kOptScale; });
        if (s.inputFormat == kFormatRAW) {
            reader.rawWidth = s.rawWidth;
            reader.rawHeight = s.rawHeight;
            reader.rawDepth = s.rawDepth;
            reader.rawPixelType = s.rawPixelType;
            reader.rawLittleEndian = s.rawLittleEndian;
            reader.rawPlanar = s.rawPlanar;
        }
        image = reader.ReadFile();
    }
    if (!image)
        return kExitFailure; // the reader has said why
    err << "Image " << s.inputName << " loaded successfully!\n";

    if (s.infoRequested)
        PrintImageInfo(out, *image, s.inputName);

    if (!s.steps.empty()) {
        err << "Processing ... ";
        StepContext context{s, reader, image, err};
        for (const int code : s.steps)
            if (auto exitCode = FindStep(code)(context))
                return *exitCode;
        err << "done!\n";
    }
    if (s.infoOnly)
        return kExitOk;

    if (s.outputFormat == kFormatJPEG) {
        reader.jpegQuality = s.jpegQuality;
        reader.jpegBaseline = true;
    } else if (s.outputFormat == kFormatAVI) {
        reader.aviFrameRate = s.aviFrameRate;
    }
    ConvertForOutput(image, s.outputFormat);
    const bool written = WriteOutput(*image, s, reader, err);
    image.reset();

    if (!s.steps.empty()) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        err << "Processing time " << seconds.count() << " seconds!\n";
    }
    return written ? kExitOk : kExitFailure;
}

} // namespace pixvat
