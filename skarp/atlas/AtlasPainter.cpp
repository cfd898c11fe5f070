// Pictures of the atlas editor through Qt.
#include "skarp/atlas/AtlasPainter.h"

#include "platform/settings/InputFile.h"

#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace skarp {

std::shared_ptr<const AtlasPicture> loadAtlasPicture(const std::filesystem::path& file) {
    // Read through the shared opener (a regular file only, never a pipe that would block) and
    // up to a size far above any texture; the image library decodes the bytes in memory, the
    // file's suffix naming the format for those that have no signature.
    std::string bytes;
    if (!platform::readInputFile(file, bytes, nullptr, kMaxPictureFileSize))
        return nullptr;
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer,
                        QByteArray::fromStdString(file.extension().string()).mid(1).toLower());
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    image = image.convertToFormat(QImage::Format_ARGB32);
    auto picture = std::make_shared<AtlasPicture>();
    picture->width = image.width();
    picture->height = image.height();
    picture->pixels.resize(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture->pixels.data() + static_cast<std::size_t>(y) * image.width(),
                    image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
    return picture;
}

QImage pictureImage(const AtlasPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height)
        return {};
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                  picture.height, picture.width * 4, QImage::Format_ARGB32);
}

QFont atlasFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(14);
    font.setItalic(true);
    return font;
}

std::vector<std::uint32_t> paintAtlasDrawing(const AtlasDrawing& drawing) {
    if (drawing.width <= 0 || drawing.height <= 0)
        return {};
    QImage atlas(drawing.width, drawing.height, QImage::Format_RGB32);
    if (atlas.isNull())
        return {};
    // 96 dots per inch, so 14 points are the same pixels as on the screen.
    atlas.setDotsPerMeterX(3780);
    atlas.setDotsPerMeterY(3780);
    atlas.fill(Qt::black);
    {
        QPainter painter(&atlas);
        if (!drawing.markText.empty()) {
            painter.setFont(atlasFont());
            painter.setPen(QColor(0x33, 0x33, 0x33));
            painter.drawText(QRectF(drawing.markX, drawing.markY, drawing.width, drawing.height),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                             QString::fromStdString(drawing.markText));
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto& item : drawing.items) {
            if (!item.picture || item.right <= item.left || item.bottom <= item.top)
                continue;
            const QImage image = pictureImage(*item.picture);
            if (image.isNull())
                continue;
            // Only the part inside the atlas is drawn, with the matching part of the picture,
            // so a box far larger than the atlas costs no more than the atlas.
            const double L = item.left, T = item.top, R = item.right, B = item.bottom;
            const double vl = std::max(L, 0.0), vt = std::max(T, 0.0);
            const double vr = std::min(R, double(drawing.width));
            const double vb = std::min(B, double(drawing.height));
            if (vr <= vl || vb <= vt)
                continue;
            const double sx = image.width() / (R - L), sy = image.height() / (B - T);
            const QRectF source((vl - L) * sx, (vt - T) * sy, (vr - vl) * sx, (vb - vt) * sy);
            painter.drawImage(QRectF(vl, vt, vr - vl, vb - vt), image, source);
        }
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(drawing.width) * drawing.height);
    for (int y = 0; y < drawing.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(atlas.constScanLine(y));
        for (int x = 0; x < drawing.width; ++x)
            pixels[static_cast<std::size_t>(y) * drawing.width + x] = row[x] & 0xFFFFFFu;
    }
    return pixels;
}

} // namespace skarp
