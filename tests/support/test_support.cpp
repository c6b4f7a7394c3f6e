/*
 * Gives tests a scratch folder, whole-file reading and writing, a count of the bytes the process
 * has read, and a recorder that takes the place of message boxes. TempDir and MessageRecorder tie
 * their effect to an object's lifetime.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvani-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp needs a writable, zero-terminated buffer, as it replaces the X's in place.
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    // Errors go into ec and are ignored, since a destructor must not throw.
    std::error_code ec;
    // Tests may have taken the write right away; give it back so cleaning works.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    long long value = 0;
    // Each line is a name and a number. rchar also counts reads served from the page cache; -1
    // means the field was not found.
    while (io >> field >> value)
        if (field == "rchar:") return value;
    return -1;
}

MessageRecorder::MessageRecorder()
{
    platform::SetMessageHookForTesting(
        [this](platform::TMessageKind kind, const QString& caption, const QString& text) {
            messages.push_back({kind, caption, text});
        });
}

// The hook holds a pointer to this object, so it must be removed before the object goes.
MessageRecorder::~MessageRecorder() { platform::SetMessageHookForTesting({}); }

}  // namespace testsupport
