// The pixvat readers' side of the fuzz targets: an input becomes a file with the format's
// extension and is read the way the pixvat program reads its input.
#pragma once

#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

/// A fatal pixvat error on a file is a finding: readers refuse bad files with a warning.
inline void abortOnPixvatError(const char* context, const char* format, std::va_list args) {
    std::fprintf(stderr, "%s: ", context ? context : "pixvat");
    std::vfprintf(stderr, format, args);
    finding("pixvat reported a fatal error while reading");
}

/// Installs the hooks the pixvat targets run with: warnings dropped, fatal errors findings.
inline void quietPixvat() {
    pixvat::PvWarningHook = nullptr;
    pixvat::PvErrorHook = abortOnPixvatError;
}

/// Reads the file the reader names; checks that an image that comes back is whole.
inline void readAndCheck(const pixvat::PvImageReader& reader) {
    const auto image = reader.ReadFile();
    if (!image)
        return;
    if (!image->data || image->width == 0 || image->height == 0 || image->depth == 0 ||
        image->voxelCount != std::size_t(image->width) * image->height * image->depth)
        finding("an image came back without its voxels");
    // Every voxel is read once, so a buffer shorter than its size shows up.
    unsigned sum = 0;
    for (std::size_t i = 0; i < image->voxelCount * image->bytesPerVoxel; ++i)
        sum += image->data[i];
    [[maybe_unused]] static volatile unsigned sink;
    sink = sum;
}

/// Reads the bytes as the file "input" + extension (".tif"); checks that an image that comes
/// back is whole.
inline void readImage(const std::uint8_t* data, std::size_t size, const char* extension) {
    quietPixvat();
    const auto path = scratchFile(std::string("input") + extension, data, size);
    pixvat::PvImageReader reader;
    reader.SetFile(path.string(), nullptr);
    readAndCheck(reader);
}

} // namespace fuzz
