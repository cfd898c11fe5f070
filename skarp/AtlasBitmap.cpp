// The 24-bit Windows bitmap the atlas is saved as.
#include "skarp/AtlasBitmap.h"

namespace skarp {

namespace bo = stadium::binaryOps;

stadium::binaryOps::Bytes buildBmp24(std::int32_t width, std::int32_t height,
                                     const std::vector<std::uint32_t>& pixels) {
    // BITMAPFILEHEADER (14 bytes): "BM", file size, two reserved words, offset of the pixels.
    // BITMAPINFOHEADER (40 bytes): size 40, width, height (positive: rows bottom-up), planes 1,
    // 24 bits, no compression, image size, 3780 pixels per metre (96 dpi) twice, no palette.
    // Each row is padded to a multiple of 4 bytes and stores blue, green, red.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(height);
    const std::size_t offset = 14 + 40;
    bo::Bytes file(offset + imageBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    bo::putLong(file, 2, static_cast<std::int32_t>(offset + imageBytes));
    bo::putLong(file, 6, 0);
    bo::putLong(file, 10, static_cast<std::int32_t>(offset));
    bo::putLong(file, 14, 40);
    bo::putLong(file, 18, width);
    bo::putLong(file, 22, height);
    bo::putInteger(file, 26, 1);
    bo::putInteger(file, 28, 24);
    bo::putLong(file, 30, 0);
    bo::putLong(file, 34, static_cast<std::int32_t>(imageBytes));
    bo::putLong(file, 38, 3780);
    bo::putLong(file, 42, 3780);
    bo::putLong(file, 46, 0);
    bo::putLong(file, 50, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row =
            file.data() + offset + rowBytes * static_cast<std::size_t>(height - 1 - y);
        const std::uint32_t* source = pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = source[x];
            row[3 * x] = static_cast<std::uint8_t>(p);
            row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
        }
        for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < rowBytes; ++pad)
            row[pad] = 0;
    }
    return file;
}

} // namespace skarp
