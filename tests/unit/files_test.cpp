// The one routine that opens files for reading, and the file writes: a named
// pipe, a device or a folder at a file's name neither blocks nor feeds
// endless bytes; each is refused with the file error and a clear reason.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs `step` and returns the message it raised ("" when none). A pipe's
// blocking open is released after a while, so that it shows as a failure
// rather than a hang.
std::string MessageOf(const std::string& path, const std::function<void()>& step)
{
    bool done = false;
    std::thread release([&] {
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    std::string message;
    try {
        step();
    } catch (const platform::EPlatformError& e) {
        message = e.what();
    }
    done = true;
    release.join();
    return message;
}

TEST(FilesForReading, OnlyRegularFilesAreReadAndNeverPastTheirSize)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe.jpg", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "It is a named pipe, not a file"},
        {"zero.jpg", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "It is a device, not a file"},
        {"folder.jpg", [](const std::string& p) { fs::create_directory(p); }, std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        c.make(path);
        const std::string expected = "Cannot open file \"" + path + "\". " + c.reason;
        EXPECT_EQ(MessageOf(path, [&] { platform::ReadFileBytes(path); }), expected) << "whole-file read";
        EXPECT_EQ(MessageOf(path, [&] { platform::TFileStream stream(path); }), expected) << "file stream";
    }
    // A regular file is read as far as its size when it was opened.
    const std::string plain = dir.File("plain.jpg");
    testsupport::WriteFile(plain, "abcdef");
    platform::TReadFile file(plain);
    {
        std::FILE* f = std::fopen(plain.c_str(), "ab");
        std::fputs("ghij", f);
        std::fclose(f);
    }
    EXPECT_EQ(file.Size(), 6);
    std::vector<uint8_t> bytes = file.Read(0, 100);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
}

TEST(FilesForWriting, NamedPipeWithoutReaderIsRefusedAtOnce)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("upload.jpg");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    bool done = false;
    // A blocking open for writing waits for a reader: this one comes after a while.
    std::thread reader([&] {
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fd >= 0) ::close(fd);
    });
    std::string message;
    try {
        platform::WriteFileBytes(path, "x", 1);
    } catch (const platform::EPlatformError& e) {
        message = e.what();
    }
    done = true;
    reader.join();
    EXPECT_EQ(message, "Cannot create file \"" + path + "\". It is a named pipe, not a file");
}

}  // namespace
