/*
 * Implements a growable memory stream and a read-only file stream, both advancing position_ by the
 * bytes they transfer. The file stream reads with pread at position_, so the descriptor's own
 * offset plays no part, and it owns the descriptor until destruction.
 */
#include "platform/streams.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Runs a step that enlarges the stream's memory; failing to get it is the
// stream's own error.
template <typename Step>
static void Grow(Step step)
{
    try {
        step();
    } catch (const std::bad_alloc&) {
        throw EPlatformError("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EPlatformError("Out of memory while expanding memory stream");
    }
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || position_ >= Size()) return 0;
    // Clamps to what is left: asking for 10 at position 8 of 12 bytes yields 4.
    int64_t n = std::min<int64_t>(count, Size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    int64_t end = position_ + count;
    // Grows before copying, so a failure leaves bytes and position unchanged. Writing 6 bytes at
    // position 8 of 10 extends the size to 14.
    if (end > Size()) Grow([&] { bytes_.resize(static_cast<size_t>(end)); });
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::Reserve(int64_t capacity)
{
    if (capacity <= 0) return;
    Grow([&] { bytes_.reserve(static_cast<size_t>(capacity)); });
}

TFileStream::TFileStream(const std::string& path)
{
    fd_ = OpenForReading(path);
    // Readers may share the file; a writer holding a lock keeps us out.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK returns at once instead of waiting. Only a conflicting lock is refused; other
    // failures leave the file open without a lock.
    if (::fcntl(fd_, F_SETLK, &lock) != 0 && (errno == EACCES || errno == EAGAIN)) {
        // Saved first because close may overwrite errno.
        int err = errno;
        ::close(fd_);
        throw FileOpenError(path, err);
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return st.st_size;
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), position_);
        if (n < 0 && errno == EINTR) continue;
        // End of file and read errors both end the loop, so the caller sees a short count, not an
        // exception.
        if (n <= 0) break;
        done += n;
        position_ += n;
    }
    return done;
}

}  // namespace platform
