// The local clock to the millisecond, with a seam that tests can set.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct TDateTime {
    int Year = 0;   // four digits
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;   // 0..23
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// The current local date and time (or the test clock, when one is set).
TDateTime Now();

// Replaces the clock; an empty function restores the real local time.
void SetClockForTesting(std::function<TDateTime()> clock);

// Writes a moment with the tokens yyyy, yy, mm, dd, hh, nn, ss and zzz,
// every field zero-padded; other characters are copied as they stand.
std::string FormatDateTime(const std::string& pattern, const TDateTime& moment);

}  // namespace platform
