// pixvat's processing driver: read, report, process, convert to 8 bits, write.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace pixvat {

class PvImageBase;

/// The whole run of pixvat for a command line (argv[0] is the program); returns the exit
/// status: 0 on success and for help texts, 255 on every failure.
int PixvatMain(int argc, const char* const* argv);

/// The largest image list read, bytes: a documented cap far above any list of image names.
constexpr std::uintmax_t kMaxListFileSize = 16u << 20;

/// Stacks the 2D images named in a list file (one name per line, an optional first line
/// "# x y z" with the voxel size) into one volume, one slice per image. Null after a message
/// on out (list not readable or larger than kMaxListFileSize, no image, images of different
/// size or pixel type).
std::unique_ptr<PvImageBase> ReadImageList(const std::string& name, std::ostream& out);

/// The -morphing step: reads the source and target images and landmark files, morphs them into
/// frames + 2 images and stacks those as the slices of one volume. Null after "Can not open the
/// source image NAME" (target image, source or target landmark file) on err.
std::unique_ptr<PvImageBase> MorphImages(const std::string& sourceName,
                                         const std::string& targetName,
                                         const std::string& sourceLandmarks,
                                         const std::string& targetLandmarks, int frames,
                                         std::ostream& err);

/// Writes the image information of -info (pixel type, size, voxel size, mean, deviation and
/// range with and without the background, per channel for colour) to out.
void PrintImageInfo(std::ostream& out, const PvImageBase& image, const std::string& name);

/// The file name of slice z of n written one file per slice: the slice number goes before the
/// last "." (photo.png gives photo0.png), or at the end of a name without "."; a single slice
/// keeps the name.
std::string SliceFileName(const std::string& name, unsigned z, unsigned n);

} // namespace pixvat
