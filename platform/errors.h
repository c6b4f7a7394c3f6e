// Failures of platform operations travel as EPlatformError; the default
// handler shows their message.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class EPlatformError : public std::runtime_error {
public:
    explicit EPlatformError(const std::string& message) : std::runtime_error(message) {}
};

// The absolute form of a path, completed with the current directory.
std::string FullPath(const std::string& path);

// "Cannot open file "%s". %s": the full path and the system's text for errnum.
EPlatformError FileOpenError(const std::string& path, int errnum);
EPlatformError FileOpenError(const std::string& path, const std::string& reason);
// "Cannot create file "%s". %s"
EPlatformError FileCreateError(const std::string& path, int errnum);
EPlatformError FileCreateError(const std::string& path, const std::string& reason);
// "Cannot write file "%s". %s": the file was created but its bytes did not all land.
EPlatformError FileWriteError(const std::string& path, int errnum);

// The system's text for an errno value, e.g. "No such file or directory".
std::string SystemErrorText(int errnum);

}  // namespace platform
