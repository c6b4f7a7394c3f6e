// Whole-file reads and writes with the platform's file errors, the folder
// listing, and the program's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

// Opens a regular file for reading without ever blocking: a named pipe, a
// device, a socket or a folder is refused with the file-open error and a
// reason that says what it is.
int OpenForReading(const std::string& path);

// A regular file open for reading; reads never go past the size it had when
// it was opened.
class TReadFile {
public:
    explicit TReadFile(const std::string& path);  // raises the file-open error
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    int64_t Size() const { return size_; }
    // The file's status when it was opened.
    const struct stat& Status() const { return status_; }
    // Up to count bytes from offset (fewer at the end); raises the file-open
    // error when reading fails.
    std::vector<uint8_t> Read(int64_t offset, int64_t count);
    // The same into memory of the caller's; returns how many bytes came.
    size_t ReadInto(int64_t offset, uint8_t* to, size_t count);

private:
    std::string path_;
    int fd_ = -1;
    int64_t size_ = 0;
    struct stat status_ {};
};

// Every byte of a file (as many as its size when opened); raises the
// file-open error.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Creates or truncates the file and writes every byte. Raises the file-create
// error when it cannot be created or replaced, and the file-write error (after
// removing the broken file) when the bytes do not all land, e.g. on a full disk.
void WriteFileBytes(const std::string& path, const void* data, size_t size);

// True when a file (not a folder) exists under the name.
bool FileExists(const std::string& path);

// The folder of the program file, ending in "/", as the bytes the system
// gives (not necessarily UTF-8).
std::string ProgramFolder();

// The folder listing, in the file system's own order, hidden entries and
// sub-folders included ("." and ".." too, as the caller skips them).
struct TSearchRec {
    std::string Name;
    DIR* Handle = nullptr;
};

// Lists the folder part of pattern (up to its last "/"); the name part must be
// "*.*" or "*", which take every entry. Returns 0 when an entry was found.
int FindFirst(const std::string& pattern, int attributes, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

}  // namespace platform
