/*
 * Builds the shared wording of the file errors and returns the exception for the caller to throw.
 * The errno value comes in as an argument, so callers must save it before a clean-up call can
 * change it.
 */
#include "platform/errors.h"

#include <cstring>
#include <filesystem>

namespace platform {

// With "/home/a" as current directory, "b.bmp" gives "/home/a/b.bmp"; parts such as ".." are kept.
// If the current directory cannot be found, the path comes back unchanged, so the original error
// can still be reported.
std::string FullPath(const std::string& path)
{
    if (path.empty() || path.front() == '/') return path;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return path;
    std::string base = cwd.string();
    // The root folder already ends in "/", and must not get a second one.
    if (base.empty() || base.back() != '/') base += '/';
    return base + path;
}

std::string SystemErrorText(int errnum) { return std::strerror(errnum); }

static EPlatformError FileError(const char* verb, const std::string& path, const std::string& reason)
{
    return EPlatformError(std::string("Cannot ") + verb + " file \"" + FullPath(path) + "\". " + reason);
}

static EPlatformError FileError(const char* verb, const std::string& path, int errnum)
{
    return FileError(verb, path, SystemErrorText(errnum));
}

EPlatformError FileOpenError(const std::string& path, int errnum) { return FileError("open", path, errnum); }
EPlatformError FileCreateError(const std::string& path, int errnum) { return FileError("create", path, errnum); }
EPlatformError FileOpenError(const std::string& path, const std::string& reason)
{
    return FileError("open", path, reason);
}
EPlatformError FileCreateError(const std::string& path, const std::string& reason)
{
    return FileError("create", path, reason);
}
EPlatformError FileWriteError(const std::string& path, int errnum) { return FileError("write", path, errnum); }

}  // namespace platform
