/*
 * Reads and writes whole files through POSIX descriptors and turns failures into the platform's
 * file errors. Reading goes through OpenForReading, which admits only regular files; TReadFile
 * then owns the descriptor and clips its reads to the size found at opening. The folder listing
 * returns errno codes instead, with 0 for success: FindFirst opens the folder, FindNext goes on
 * from there, and FindClose must release it.
 */
#include "platform/files.h"

#include "platform/errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

namespace platform {

// What a file that is not a regular file is, as the reason for refusing it.
static const char* NotAFile(mode_t mode)
{
    if (S_ISFIFO(mode)) return "It is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "It is a device, not a file";
    if (S_ISSOCK(mode)) return "It is a socket, not a file";
    return "It is not a regular file";
}

// The caller owns the returned descriptor and has to close it.
int OpenForReading(const std::string& path)
{
    // Non-blocking: opening a named pipe would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw FileOpenError(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close() may overwrite errno, so the cause is saved first.
        int err = errno;
        ::close(fd);
        throw FileOpenError(path, err);
    }
    // The type is taken from the open descriptor, not the path, so it describes the very file that
    // will be read even if the name is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // Opening a folder read-only succeeds, so its error code has to be supplied here.
        if (S_ISDIR(st.st_mode)) throw FileOpenError(path, EISDIR);
        throw FileOpenError(path, std::string(NotAFile(st.st_mode)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

TReadFile::TReadFile(const std::string& path) : path_(path), fd_(OpenForReading(path))
{
    if (::fstat(fd_, &status_) == 0) size_ = status_.st_size;
}

TReadFile::~TReadFile() { ::close(fd_); }

std::vector<uint8_t> TReadFile::Read(int64_t offset, int64_t count)
{
    std::vector<uint8_t> bytes;
    if (offset < 0 || count <= 0 || offset >= size_) return bytes;
    // In a 10-byte file, a request for 8 bytes from offset 6 makes room for min(8, 4) = 4.
    bytes.resize(static_cast<size_t>(std::min(count, size_ - offset)));
    // The second resize trims the buffer to what really came, in case the file got shorter.
    bytes.resize(ReadInto(offset, bytes.data(), bytes.size()));
    return bytes;
}

size_t TReadFile::ReadInto(int64_t offset, uint8_t* to, size_t count)
{
    if (offset < 0 || offset >= size_) return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - offset));
    size_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, hence the loop. It takes its own offset and
        // leaves the descriptor's position alone, so reads do not depend on their order.
        ssize_t n = ::pread(fd_, to + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileOpenError(path_, errno);
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    return done;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    TReadFile file(path);
    return file.Read(0, file.Size());
}

void WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    // Non-blocking open: a named pipe without a reader is refused at once
    // instead of waiting for one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        int err = errno;
        struct stat st {};
        // ENXIO is what a pipe without a reader gives, but other kinds of file can give it too, so
        // the type is confirmed before the pipe is named as the reason.
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            throw FileCreateError(path, std::string(NotAFile(st.st_mode)));
        throw FileCreateError(path, err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int err = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes no bytes sets no errno and would repeat forever; it is reported
            // as a full disk.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A full disk may only show when the data is flushed.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        struct stat st {};
        // Only a regular file is removed: a failed write to a device or pipe must not delete its
        // entry. Earlier contents are already gone, since opening truncated them.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
        throw FileWriteError(path, err);
    }
}

// Links are followed, so a link to nothing counts as missing. Pipes and devices count as existing,
// although OpenForReading refuses them.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ProgramFolder()
{
    // The program file's own bytes: Qt's text form replaces bytes that are
    // not UTF-8.
    std::string folder;
    char link[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", link, sizeof link);
    // readlink adds no closing zero and cuts long paths silently. A completely filled buffer may
    // be such a cut, so Qt's answer is used instead.
    if (n > 0 && static_cast<size_t>(n) < sizeof link) {
        folder.assign(link, static_cast<size_t>(n));
        folder.erase(folder.rfind('/') + 1);
    } else {
        folder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    }
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// readdir returns null both at the end and on failure; clearing errno first tells them apart. The
// end is reported as ENOENT, and Name then keeps its last value.
static int NextEntry(TSearchRec& rec)
{
    errno = 0;
    dirent* entry = ::readdir(rec.Handle);
    if (!entry) return errno != 0 ? errno : ENOENT;
    rec.Name = entry->d_name;
    return 0;
}

int FindFirst(const std::string& pattern, int /*attributes*/, TSearchRec& rec)
{
    // Releases the folder of an earlier search, so a record can be reused; its Handle must
    // therefore be null or open on entry.
    FindClose(rec);
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    rec.Handle = ::opendir(folder.c_str());
    if (!rec.Handle) return errno != 0 ? errno : ENOENT;
    // The folder stays open even when this first read fails, so FindClose is still due.
    return NextEntry(rec);
}

int FindNext(TSearchRec& rec)
{
    if (!rec.Handle) return EBADF;
    return NextEntry(rec);
}

// May be called repeatedly, because the handle is set to null after closing.
void FindClose(TSearchRec& rec)
{
    if (rec.Handle) ::closedir(rec.Handle);
    rec.Handle = nullptr;
}

}  // namespace platform
