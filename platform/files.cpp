/*
 * Wraps POSIX file calls so that failed opens, reads and writes become exceptions, while the
 * folder listing reports errno values as results. ReadFileBytes relies on OpenForReading to refuse
 * folders. A listing runs FindFirst, FindNext until it returns nonzero, then FindClose, with the
 * open directory stream held in the TSearchRec.
 */
#include "platform/files.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

namespace platform {

int OpenForReading(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileOpenError(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The zeroed st does not look like a folder when fstat fails, so errno is used then. It is
        // saved here because close may change it.
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw FileOpenError(path, err);
    }
    return fd;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    int fd = OpenForReading(path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data came; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw FileOpenError(path, err);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

void WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw FileCreateError(path, errno);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int err = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that accepts nothing sets no errno, so it is reported as a full disk.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A full disk may only show when the data is flushed.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        struct stat st {};
        // The check for a regular file keeps a device or pipe given as the path from being
        // unlinked.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
        throw FileWriteError(path, err);
    }
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ProgramFolder()
{
    std::string folder = QCoreApplication::applicationDirPath().toStdString();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

static int NextEntry(TSearchRec& rec)
{
    // readdir returns null both at the end and on failure; clearing errno first tells them apart,
    // and the plain end becomes ENOENT.
    errno = 0;
    dirent* entry = ::readdir(rec.Handle);
    if (!entry) return errno != 0 ? errno : ENOENT;
    rec.Name = entry->d_name;
    return 0;
}

int FindFirst(const std::string& pattern, int /*attributes*/, TSearchRec& rec)
{
    // Closes a listing still open in a reused record, so Handle must be null or a live stream on
    // entry.
    FindClose(rec);
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    rec.Handle = ::opendir(folder.c_str());
    if (!rec.Handle) return errno != 0 ? errno : ENOENT;
    return NextEntry(rec);
}

int FindNext(TSearchRec& rec)
{
    if (!rec.Handle) return EBADF;
    return NextEntry(rec);
}

void FindClose(TSearchRec& rec)
{
    if (rec.Handle) ::closedir(rec.Handle);
    rec.Handle = nullptr;
}

}  // namespace platform

