// The process's peak resident memory, from the kernel: every allocator counts
// (the C library's, Qt's, the streams' own), and pages reserved but never
// written do not.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace bench {

// A memory field of /proc/self/status ("VmRSS", "VmHWM") in bytes; -1 if none.
inline int64_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stoll(line.substr(name.size())) * 1024;
    return -1;
}

// Measures how much more than at its start the process holds at its peak
// while it lives. Valid() is false where the peak cannot be reset.
class PeakGrowth {
public:
    PeakGrowth() : valid_(bool(std::ofstream("/proc/self/clear_refs") << "5")), before_(StatusBytes("VmRSS")) {}
    bool Valid() const { return valid_; }
    int64_t Bytes() const { return StatusBytes("VmHWM") - before_; }

private:
    bool valid_;
    int64_t before_;
};

}  // namespace bench
