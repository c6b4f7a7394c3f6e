/*
 * Implements a growable in-memory byte stream and a read-only file stream. Both keep their own
 * position, which Read advances by the bytes it delivers. The memory stream owns one malloc-family
 * block, which Write enlarges through Reserve and which Clear, the destructor and move assignment
 * release. The file stream holds its descriptor, and a shared lock where one is granted, from
 * construction to destruction.
 */
#include "platform/streams.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

TMemoryStream::~TMemoryStream() { std::free(data_); }

// The source is left empty with a null block, so its destructor frees nothing and it can be
// written again.
TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      position_(std::exchange(other.position_, 0))
{
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& other) noexcept
{
    // Without this test a self-move would free the block it is about to keep.
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

void TMemoryStream::Reserve(int64_t capacity)
{
    if (capacity <= capacity_) return;
    void* grown =
        static_cast<uint64_t>(capacity) <= SIZE_MAX ? std::realloc(data_, static_cast<size_t>(capacity)) : nullptr;
    // A failed realloc leaves the old block alone, and data_ is not yet reassigned, so the content
    // survives the throw.
    if (!grown) throw EPlatformError("Out of memory while expanding memory stream");
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

void TMemoryStream::Clear()
{
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = position_ = 0;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // The position may lie past the end, which would make the remaining length below negative.
    if (count <= 0 || position_ >= size_) return 0;
    int64_t n = std::min<int64_t>(count, size_ - position_);
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    if (count > INT64_MAX - position_) throw EPlatformError("Out of memory while expanding memory stream");
    // With capacity 100, size 80 and position 90, writing 20 bytes gives end 110: capacity becomes
    // 200, bytes 80 to 89 are zeroed and size becomes 110.
    const int64_t end = position_ + count;
    // Doubling keeps growth to a few steps; pages never written are not held.
    if (end > capacity_) Reserve(std::max(end, capacity_ <= INT64_MAX / 2 ? capacity_ * 2 : end));
    // A gap left by a position past the end reads as zeros.
    if (position_ > size_) std::memset(data_ + size_, 0, static_cast<size_t>(position_ - size_));
    std::memcpy(data_ + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    if (end > size_) size_ = end;
    return count;
}

TFileStream::TFileStream(const std::string& path)
{
    fd_ = OpenForReading(path);
    // Readers may share the file; a writer holding a lock keeps us out.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) != 0 && (errno == EACCES || errno == EAGAIN)) {
        // Saved first because close may change errno. The close is needed here, as a throwing
        // constructor never reaches the destructor.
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
        // End of file and a read error both stop here, so a short count covers either.
        if (n <= 0) break;
        done += n;
        position_ += n;
    }
    return done;
}

}  // namespace platform
