// Windows bitmap files, read the way the form library's bitmap did: the file
// must begin with "BM"; Qt's image reader does the decoding itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <QImage>

namespace platform {

// Raises "Cannot open file "%s". %s" when the file cannot be read, "Stream read
// error" when it is shorter than the 14-byte file header, and "Bitmap image is
// not valid" when it does not begin with "BM" or cannot be decoded. A file of
// zero bytes gives the empty picture without a failure.
QImage LoadBitmapFile(const std::string& path);

// The same checks on bytes already in memory.
QImage DecodeBitmapBytes(const uint8_t* data, size_t size);

}  // namespace platform
