// The JPEG picture: keeps a JPEG file's bytes exactly as read, so that writing
// it back gives the same file, and decodes or encodes through libjpeg itself
// (not Qt's image plugins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

namespace platform {

class TJPEGImage {
public:
    // Reads every byte of the file and decodes it completely; width and height
    // come from its header. Raises "Cannot open file ..." when the file cannot
    // be read and libjpeg's own message when it is not a sound JPEG image
    // (truncated or corrupt data included). On failure the picture keeps what
    // it held before.
    void LoadFromFile(const std::string& path);
    // The same, decoding into `reuse` when it is a Format_RGB32 image of the
    // photo's size shared with no other image (the previous photo's pixels),
    // else into a new Format_RGB32 picture that `allocate` makes (ordinary
    // memory where none is given).
    using TAllocate = QImage (*)(const QSize& size);
    void LoadFromFile(const std::string& path, QImage reuse, TAllocate allocate = nullptr);
    // Hands the decoded pixels over (for their memory to be used again);
    // they are decoded again from the kept bytes when next asked for.
    QImage ReleaseDecoded();

    // Writes exactly the kept bytes. Raises "JPEG image is empty" when there
    // are none, else the file-create or file-write error.
    void SaveToFile(const std::string& path) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // No JPEG data and no bitmap.
    bool Empty() const { return bytes_.empty() && bitmap_.isNull(); }

    // The kept JPEG bytes: the file's after LoadFromFile, the encoder's after
    // Compress, none after Assign.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // The pixels to draw, as Format_RGB32: the decoded JPEG data when there is
    // some, else the assigned bitmap; a null image when empty. Decoded once.
    QImage Decoded() const;

    // Takes a copy of the bitmap, dropping the previous bitmap and JPEG data.
    void Assign(const QImage& bitmap);
    // Hands the assigned bitmap over (for its memory to be used again) and
    // keeps the JPEG data; a null image when there is none.
    QImage ReleaseBitmap();

    // 1..100, for Compress.
    int CompressionQuality = 90;

    // Encodes the assigned bitmap as baseline JFIF colour at
    // CompressionQuality, libjpeg's defaults otherwise; the result becomes the
    // kept bytes. Raises "Cannot compress an empty bitmap to JPEG" when the
    // bitmap has no pixels. On failure the picture keeps what it held before.
    void Compress();

    // The most pixels a picture may have to be decoded (1 GiB of pixels),
    // against headers that claim an enormous picture.
    static constexpr uint64_t MaxPixels = uint64_t(1) << 28;

    // Decodes a whole JPEG image held in memory; raises like LoadFromFile.
    static QImage DecodeBytes(const uint8_t* data, size_t size, QImage reuse = QImage(), TAllocate allocate = nullptr);

private:
    std::vector<uint8_t> bytes_;
    QImage bitmap_;           // Format_RGB32, the source of Compress
    mutable QImage decoded_;  // cache of Decoded()
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform
