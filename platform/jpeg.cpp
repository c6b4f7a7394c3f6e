#include "platform/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/errors.h"
#include "platform/files.h"

static_assert(JPEG_LIB_VERSION == 62, "the JPEG code is written against the libjpeg 6b API (libjpeg62-turbo)");
#if !defined(MEM_SRCDST_SUPPORTED) || !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's memory source and extended colour spaces are needed"
#endif

namespace platform {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: we
// leave its frames by longjmp back to the setjmp of the operation, carrying the
// formatted message. C++ exceptions never pass through libjpeg's frames, and
// the functions that call setjmp hold no C++ objects of their own.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A warning means damaged data (truncated, corrupt entropy data, extraneous
// bytes): the picture would come out partly grey, so it fails like an error.
// Only an unknown JFIF revision is harmless. Trace messages are dropped.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JFIF_MAJOR) return;
    OnError(cinfo);
}

// Nothing goes to stderr.
void OnOutput(j_common_ptr) {}

jpeg_error_mgr* InstallErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OnOutput;
    err.message[0] = '\0';
    return &err.pub;
}

// Decoding: the structures live in the caller's frame, so nothing that libjpeg
// changed is local to the function that calls setjmp.
struct DecodeJob {
    DecodeJob() { cinfo.err = InstallErrors(err); }
    ~DecodeJob() { jpeg_destroy_decompress(&cinfo); }  // safe also when never created
    DecodeJob(const DecodeJob&) = delete;
    DecodeJob& operator=(const DecodeJob&) = delete;

    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
};

bool ReadHeader(DecodeJob& job, const uint8_t* data, size_t size)
{
    if (setjmp(job.err.jump)) return false;
    jpeg_create_decompress(&job.cinfo);
    jpeg_mem_src(&job.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&job.cinfo, TRUE);
    return true;
}

bool ReadPixels(DecodeJob& job, uchar* bits, qsizetype stride)
{
    if (setjmp(job.err.jump)) return false;
        // Format_RGB32 is 0xffRRGGBB in native order, with an opaque alpha byte.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    job.cinfo.out_color_space = JCS_EXT_BGRA;
#else
    job.cinfo.out_color_space = JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(&job.cinfo);
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        JSAMPROW rows[16];
        JDIMENSION count = std::min<JDIMENSION>(16, job.cinfo.output_height - job.cinfo.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = bits + (job.cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&job.cinfo, rows, count);
    }
    // Reads on to the end marker, so a file cut after the last scan fails too.
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

// Encoding into a vector that grows as libjpeg fills it.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
    size_t initial;
};

bool ResizeNoThrow(std::vector<uint8_t>& bytes, size_t size) noexcept
{
    try {
        bytes.resize(size);
        return true;
    } catch (...) {
        return false;
    }
}

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!ResizeNoThrow(*dest->out, dest->initial)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    dest->pub.next_output_byte = dest->out->data();
    dest->pub.free_in_buffer = dest->out->size();
}

// Called when the whole buffer is full.
boolean EmptyDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    size_t used = dest->out->size();
    if (!ResizeNoThrow(*dest->out, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);  // shrinking never throws
}

struct EncodeJob {
    explicit EncodeJob(std::vector<uint8_t>* out, size_t initial)
    {
        cinfo.err = InstallErrors(err);
        dest.pub.init_destination = InitDestination;
        dest.pub.empty_output_buffer = EmptyDestination;
        dest.pub.term_destination = TermDestination;
        dest.out = out;
        dest.initial = initial;
    }
    ~EncodeJob() { jpeg_destroy_compress(&cinfo); }
    EncodeJob(const EncodeJob&) = delete;
    EncodeJob& operator=(const EncodeJob&) = delete;

    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    VectorDestination dest{};
};

bool RunEncode(EncodeJob& job, JSAMPROW* rows, int width, int height, int quality)
{
    if (setjmp(job.err.jump)) return false;
    jpeg_create_compress(&job.cinfo);
    job.cinfo.dest = &job.dest.pub;
    job.cinfo.image_width = static_cast<JDIMENSION>(width);
    job.cinfo.image_height = static_cast<JDIMENSION>(height);
    // Format_RGB32 rows as they lie in memory (0xffRRGGBB in native order):
    // libjpeg-turbo takes them directly, with the same output as packed RGB.
    job.cinfo.input_components = 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    job.cinfo.in_color_space = JCS_EXT_BGRX;
#else
    job.cinfo.in_color_space = JCS_EXT_XRGB;
#endif
    jpeg_set_defaults(&job.cinfo);  // JFIF, YCbCr, sequential Huffman
    jpeg_set_quality(&job.cinfo, quality, TRUE);
    jpeg_start_compress(&job.cinfo, TRUE);
    // Hands over every remaining row at once; libjpeg takes what it can.
    while (job.cinfo.next_scanline < job.cinfo.image_height)
        jpeg_write_scanlines(
            &job.cinfo, rows + job.cinfo.next_scanline, job.cinfo.image_height - job.cinfo.next_scanline);
    jpeg_finish_compress(&job.cinfo);
    return true;
}

}  // namespace

QImage TJPEGImage::DecodeBytes(const uint8_t* data, size_t size, QImage reuse, TAllocate allocate)
{
    static const uint8_t kNothing = 0;
    if (data == nullptr) data = &kNothing;  // size is then 0: "Empty input file"
    DecodeJob job;
    if (!ReadHeader(job, data, size)) throw EPlatformError(job.err.message);
    const quint64 width = job.cinfo.image_width;
    const quint64 height = job.cinfo.image_height;
    if (width * height > TJPEGImage::MaxPixels)
        throw EPlatformError("JPEG image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels)");
    const QSize extent(static_cast<int>(width), static_cast<int>(height));
    const bool fits = reuse.size() == extent && reuse.format() == QImage::Format_RGB32 && reuse.isDetached();
    QImage image = fits ? std::move(reuse) : allocate ? allocate(extent) : QImage(extent, QImage::Format_RGB32);
    if (image.isNull()) throw EPlatformError("Not enough memory to decode the JPEG image");
    if (!ReadPixels(job, image.bits(), image.bytesPerLine())) throw EPlatformError(job.err.message);
    return image;
}

void TJPEGImage::LoadFromFile(const std::string& path) { LoadFromFile(path, QImage()); }

void TJPEGImage::LoadFromFile(const std::string& path, QImage reuse, TAllocate allocate)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    QImage image = DecodeBytes(bytes.data(), bytes.size(), std::move(reuse), allocate);
    bytes_.swap(bytes);
    bitmap_ = QImage();
    decoded_ = image;
    width_ = image.width();
    height_ = image.height();
}

void TJPEGImage::SaveToFile(const std::string& path) const
{
    if (bytes_.empty()) throw EPlatformError("JPEG image is empty");
    WriteFileBytes(path, bytes_.data(), bytes_.size());
}

QImage TJPEGImage::Decoded() const
{
    if (decoded_.isNull()) {
        if (!bytes_.empty()) decoded_ = DecodeBytes(bytes_.data(), bytes_.size());
        else decoded_ = bitmap_;
    }
    return decoded_;
}

void TJPEGImage::Assign(const QImage& bitmap)
{
    if (bitmap.format() == QImage::Format_RGB32 && bitmap_.size() == bitmap.size() &&
        bitmap_.format() == QImage::Format_RGB32 && bitmap_.isDetached() && !bitmap.isNull()) {
        // The previous photo's pixels are ours alone: the new ones go into
        // the same memory, which costs a copy but no fresh pages.
        const size_t rowBytes = static_cast<size_t>(bitmap.width()) * 4;
        for (int y = 0; y < bitmap.height(); ++y) std::memcpy(bitmap_.scanLine(y), bitmap.constScanLine(y), rowBytes);
    } else {
        // A Format_RGB32 bitmap is shared, not copied, until one side changes.
        QImage copy = bitmap.convertToFormat(QImage::Format_RGB32);
        if (!bitmap.isNull() && copy.isNull()) throw EPlatformError("Not enough memory to copy the bitmap");
        bitmap_ = copy;
    }
    bytes_.clear();
    decoded_ = QImage();
    width_ = bitmap_.width();
    height_ = bitmap_.height();
}

QImage TJPEGImage::ReleaseBitmap()
{
    QImage bitmap = std::move(bitmap_);
    bitmap_ = QImage();
    if (bytes_.empty()) {
        decoded_ = QImage();
        width_ = height_ = 0;
    }
    return bitmap;
}

QImage TJPEGImage::ReleaseDecoded()
{
    if (bytes_.empty()) return QImage();
    QImage decoded = std::move(decoded_);
    decoded_ = QImage();
    return decoded;
}

void TJPEGImage::Compress()
{
    if (bitmap_.isNull() || bitmap_.width() <= 0 || bitmap_.height() <= 0)
        throw EPlatformError("Cannot compress an empty bitmap to JPEG");
    const int width = bitmap_.width();
    const int height = bitmap_.height();
    // The rows as they lie in the bitmap; libjpeg only reads them.
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(bitmap_.constScanLine(y));
    std::vector<uint8_t> out;
    // The previous photo's buffer, which Assign emptied, takes the new one:
    // no fresh pages per photo.
    if (bytes_.empty()) out.swap(bytes_);
    // About one byte per pixel is typical at high quality; the buffer doubles
    // when that is not enough.
    EncodeJob job(&out, std::max<size_t>(16384, static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (!RunEncode(job, rows.data(), width, height, CompressionQuality)) throw EPlatformError(job.err.message);
    bytes_.swap(out);
    decoded_ = QImage();
    width_ = width;
    height_ = height;
}

}  // namespace platform
