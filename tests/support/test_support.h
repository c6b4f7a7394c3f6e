// Small helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "platform/default_handler.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }  // ends without "/"
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Bytes read by this process so far, all its threads (read and pread calls
// of every kind).
long long BytesRead();

// Records every message box instead of showing it, for its lifetime.
struct ShownMessage {
    platform::TMessageKind kind;
    QString caption;
    QString text;
};
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<ShownMessage> messages;
};

}  // namespace testsupport
