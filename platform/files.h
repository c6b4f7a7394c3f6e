// Whole-file reads and writes with the platform's file errors, the folder
// listing, and the program's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dirent.h>

namespace platform {

// Opens a file (not a folder) for reading; raises the file-open error.
int OpenForReading(const std::string& path);

// Every byte of a file; raises the file-open error.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Creates or truncates the file and writes every byte. Raises the file-create
// error when it cannot be created or replaced, and the file-write error (after
// removing the broken file) when the bytes do not all land, e.g. on a full disk.
void WriteFileBytes(const std::string& path, const void* data, size_t size);

// True when a file (not a folder) exists under the name.
bool FileExists(const std::string& path);

// The folder of the program file, ending in "/".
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
