// Windows bitmap files, read the way the form library's bitmap did: the file
// must begin with "BM"; Qt's image reader does the decoding itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <QImage>

namespace platform {

// Raises "Cannot open file "%s". %s" when the file cannot be read (also when
// it is not a regular file), "Stream read error" when it is shorter than its
// headers or than the pixel data they declare, and "Bitmap image is not
// valid" when it does not begin with "BM", its headers make no picture, or it
// cannot be decoded. A file of zero bytes gives the empty picture without a
// failure. The headers are checked before the rest of the file is read, and
// no more than the file's own size is ever read.
QImage LoadBitmapFile(const std::string& path);

// Starts reading and decoding the bitmap file at `path` on a thread of its
// own. The next LoadBitmapFile call, whatever its path, waits for it and takes
// its picture when it asks for that same file (the same device and inode),
// with the size and modification and change times it had when read;
// otherwise (and when the reading failed) the file it asks for is read as
// always. Start-up reads the first frame this way while Qt starts.
void PreloadBitmapFile(const std::string& path);

// The same checks on bytes already in memory.
QImage DecodeBitmapBytes(const uint8_t* data, size_t size);

// Bytes at the start of a bitmap file that hold its headers for the check.
inline constexpr size_t BitmapHeadBytes = 14 + 124;

// Checks the headers in `head` (the file's first bytes, up to
// BitmapHeadBytes of them) of a file of `fileSize` bytes; returns how many
// bytes of the file the picture takes. Raises like LoadBitmapFile. The file
// header's own size field is often 0 or wrong and is not used: the pixel
// data's dimensions and the file's size decide.
uint64_t CheckBitmapHead(const uint8_t* head, size_t headSize, uint64_t fileSize);

}  // namespace platform
