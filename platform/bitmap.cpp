#include "platform/bitmap.h"

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include <QBuffer>
#include <QImageReader>

namespace platform {

static uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

[[noreturn]] static void ShortStream() { throw EPlatformError("Stream read error"); }
[[noreturn]] static void NotValid() { throw EPlatformError("Bitmap image is not valid"); }

uint64_t CheckBitmapHead(const uint8_t* head, size_t headSize, uint64_t fileSize)
{
    headSize = static_cast<size_t>(std::min<uint64_t>(headSize, fileSize));
    if (headSize < 14) ShortStream();
    if (head[0] != 'B' || head[1] != 'M') NotValid();
    if (headSize < 18) ShortStream();
    const uint32_t infoSize = Le(head + 14, 4);
    // The core header (12 bytes) and the info headers Qt reads (40 to 124).
    if (infoSize != 12 && (infoSize < 40 || infoSize > 124)) NotValid();
    if (headSize < 14 + infoSize) ShortStream();
    const uint8_t* info = head + 14;
    const bool core = infoSize == 12;
    const int64_t width = core ? int64_t(Le(info + 4, 2)) : int64_t(int32_t(Le(info + 4, 4)));
    int64_t height = core ? int64_t(Le(info + 6, 2)) : int64_t(int32_t(Le(info + 8, 4)));
    const uint32_t planes = Le(info + (core ? 8 : 12), 2);
    const uint32_t bits = Le(info + (core ? 10 : 14), 2);
    const uint32_t compression = core ? 0 : Le(info + 16, 4);
    const uint32_t coloursUsed = core || infoSize < 36 ? 0 : Le(info + 32, 4);
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || planes != 1) NotValid();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) NotValid();
    // Qt refuses pictures over its allocation limit; say so before reading.
    const int limitMiB = QImageReader::allocationLimit();
    if (limitMiB > 0 && uint64_t(width) * uint64_t(height) * 4 > uint64_t(limitMiB) * 1024 * 1024) NotValid();

    // The pixel data starts after the headers, the colour masks and the
    // palette, or further on where the file header points.
    uint64_t start = 14 + uint64_t(infoSize);
    if (infoSize == 40 && compression == 3) start += 12;
    if (infoSize == 40 && compression == 6) start += 16;
    if (bits <= 8) {
        uint64_t colours = coloursUsed == 0 ? (1u << bits) : std::min<uint64_t>(coloursUsed, 1u << bits);
        start += colours * (core ? 3 : 4);
    }
    start = std::max<uint64_t>(start, Le(head + 10, 4));
    if (start > fileSize) ShortStream();
    // Run-length data has no size of its own: it may take the rest of the file.
    if (compression == 1 || compression == 2) return fileSize;
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t end = start + rowBytes * uint64_t(height);
    if (end > fileSize) ShortStream();
    return end;
}

// The common form of a frame, read without Qt's reader, which takes several
// times as long: uncompressed 24-bit rows, bottom row first, the pixels
// straight after the headers. Gives exactly Qt's pixels.
struct Plain24 {
    int32_t width = 0, height = 0;
    uint64_t start = 0, rowBytes = 0;
};

// The layout when the headers in `head` describe that form and its pixels fit
// in `used` (what CheckBitmapHead allowed); nothing for every other form.
static std::optional<Plain24> Plain24Layout(const uint8_t* head, size_t headSize, uint64_t used)
{
    if (headSize < 14 + 40) return std::nullopt;
    const uint32_t infoSize = Le(head + 14, 4);
    if (infoSize < 40 || headSize < 14 + infoSize) return std::nullopt;
    const uint8_t* info = head + 14;
    Plain24 layout;
    layout.width = int32_t(Le(info + 4, 4));
    layout.height = int32_t(Le(info + 8, 4));
    if (Le(info + 14, 2) != 24 || Le(info + 16, 4) != 0 || layout.height <= 0 || layout.width <= 0) return std::nullopt;
    layout.start = 14 + uint64_t(infoSize);
    layout.rowBytes = (uint64_t(layout.width) * 24 + 31) / 32 * 4;
    if (Le(head + 10, 4) != layout.start || layout.start + layout.rowBytes * uint64_t(layout.height) > used)
        return std::nullopt;
    return layout;
}

// One row: blue, green, red bytes to opaque 32-bit pixels, four at a time.
static void Row24(const uint8_t* from, QRgb* to, int32_t width)
{
    int32_t x = 0;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        for (; x + 4 <= width; x += 4, from += 12) {
            uint32_t a, b, c;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + 4, 4);
            std::memcpy(&c, from + 8, 4);
            to[x] = 0xFF000000u | (a & 0xFFFFFFu);
            to[x + 1] = 0xFF000000u | a >> 24 | (b & 0xFFFFu) << 8;
            to[x + 2] = 0xFF000000u | b >> 16 | (c & 0xFFu) << 16;
            to[x + 3] = 0xFF000000u | c >> 8;
        }
    }
    for (; x < width; ++x, from += 3) to[x] = qRgb(from[2], from[1], from[0]);
}

static QImage DecodePlain24(const uint8_t* data, uint64_t used)
{
    const std::optional<Plain24> layout = Plain24Layout(data, static_cast<size_t>(used), used);
    if (!layout) return QImage();
    QImage image(layout->width, layout->height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    for (int32_t y = 0; y < layout->height; ++y)
        Row24(data + layout->start + layout->rowBytes * uint64_t(layout->height - 1 - y),
              reinterpret_cast<QRgb*>(image.scanLine(y)), layout->width);
    return image;
}

// The same form straight from the file, a few rows at a time: no copy of the
// whole file is ever held (at start-up, fresh memory costs more than the
// decoding itself).
static QImage ReadPlain24(TReadFile& file, const Plain24& layout)
{
    QImage image(layout.width, layout.height, QImage::Format_RGB32);
    if (image.isNull()) NotValid();
    const uint64_t rowsAtOnce = std::max<uint64_t>(1, (256 * 1024) / layout.rowBytes);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[rowsAtOnce * layout.rowBytes]);
    for (int32_t row = 0; row < layout.height;) {  // file rows, the picture's last first
        const int32_t rows = int32_t(std::min<uint64_t>(rowsAtOnce, uint64_t(layout.height - row)));
        const size_t want = size_t(uint64_t(rows) * layout.rowBytes);
        // A file that shrank meanwhile is as short as it now is.
        if (file.ReadInto(int64_t(layout.start + uint64_t(row) * layout.rowBytes), buffer.get(), want) < want)
            ShortStream();
        for (int32_t i = 0; i < rows; ++i)
            Row24(buffer.get() + uint64_t(i) * layout.rowBytes,
                  reinterpret_cast<QRgb*>(image.scanLine(layout.height - 1 - (row + i))), layout.width);
        row += rows;
    }
    return image;
}

QImage DecodeBitmapBytes(const uint8_t* data, size_t size)
{
    if (size == 0) return QImage();
    const uint64_t used = CheckBitmapHead(data, std::min(size, BitmapHeadBytes), size);
    QImage plain = DecodePlain24(data, used);
    if (!plain.isNull()) return plain;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(used));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) throw EPlatformError("Bitmap image is not valid");
    // One pixel format for every frame: 8-bit red, green and blue.
    return image.convertToFormat(QImage::Format_RGB32);
}

// What identifies a file's content for the preload: the same file, not
// written since.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    static FileIdentity Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    bool operator==(const FileIdentity& other) const
    {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified) &&
               same(changed, other.changed);
    }
};

static QImage ReadBitmap(TReadFile& file)
{
    if (file.Size() == 0) return QImage();
    std::vector<uint8_t> head = file.Read(0, static_cast<int64_t>(BitmapHeadBytes));
    const uint64_t used = CheckBitmapHead(head.data(), head.size(), static_cast<uint64_t>(file.Size()));
    if (const std::optional<Plain24> layout = Plain24Layout(head.data(), head.size(), used))
        return ReadPlain24(file, *layout);
    std::vector<uint8_t> bytes = file.Read(0, static_cast<int64_t>(used));
    // A file that shrank meanwhile is as short as it now is.
    if (bytes.size() < used) ShortStream();
    return DecodeBitmapBytes(bytes.data(), bytes.size());
}

namespace {

// The one preload; joined at the latest when the program ends.
struct Preload {
    std::thread thread;
    std::optional<FileIdentity> identity;  // of the file read, once read whole
    QImage picture;

    ~Preload() { Join(); }
    void Join()
    {
        if (thread.joinable()) thread.join();
    }
    void Forget()
    {
        identity.reset();
        picture = QImage();
    }
};

Preload& ThePreload()
{
    static Preload preload;
    return preload;
}

}  // namespace

void PreloadBitmapFile(const std::string& path)
{
    ClaimMainThreadForQt();
    Preload& preload = ThePreload();
    preload.Join();
    preload.Forget();
    preload.thread = std::thread([&preload, path] {
        try {
            TReadFile file(path);
            QImage picture = ReadBitmap(file);
            preload.picture = std::move(picture);
            preload.identity = FileIdentity::Of(file.Status());
        } catch (...) {
            // Read again when asked for, which raises the failure then.
        }
    });
}

QImage LoadBitmapFile(const std::string& path)
{
    TReadFile file(path);
    Preload& preload = ThePreload();
    if (preload.thread.joinable()) {
        preload.Join();
        // The same device and inode: whatever name it was asked by.
        const bool taken = preload.identity && *preload.identity == FileIdentity::Of(file.Status());
        QImage picture = std::move(preload.picture);
        preload.Forget();
        if (taken) return picture;
    }
    return ReadBitmap(file);
}

}  // namespace platform
