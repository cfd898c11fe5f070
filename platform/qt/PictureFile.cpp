// Picture files read through the input opener and decoded by Qt in memory.
#include "platform/qt/PictureFile.h"

#include "platform/settings/InputFile.h"

#include <QBuffer>
#include <QImageReader>

namespace platform {

QImage readPictureFile(const std::filesystem::path& file, std::string* error) {
    std::string bytes;
    if (!readInputFile(file, bytes, error, kMaxPictureFileBytes))
        return {};
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer,
                        QByteArray::fromStdString(file.extension().string()).mid(1).toLower());
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString().toStdString();
    return image;
}

} // namespace platform
