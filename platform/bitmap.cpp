/*
 * Decodes bitmap bytes into RGB32 images, checking size and signature before Qt's reader sees
 * them; the file loader only reads the bytes and passes them on.
 */
#include "platform/bitmap.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <QBuffer>
#include <QImageReader>

namespace platform {

QImage DecodeBitmapBytes(const uint8_t* data, size_t size)
{
    if (size == 0) return QImage();
    if (size < 14) throw EPlatformError("Stream read error");
    if (data[0] != 'B' || data[1] != 'M') throw EPlatformError("Bitmap image is not valid");
    // No copy is made, so data must stay valid until read returns.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // Keeps the reader to BMP, even if the content resembles another format.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) throw EPlatformError("Bitmap image is not valid");
    // One pixel format for every frame: 8-bit red, green and blue.
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage LoadBitmapFile(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    return DecodeBitmapBytes(bytes.data(), bytes.size());
}

}  // namespace platform
