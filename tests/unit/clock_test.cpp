// The clock: the formatting of a moment, and the seam that the window tests
// set.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

platform::TDateTime Moment(int year, int month, int day, int hour, int minute, int second, int ms)
{
    return {year, month, day, hour, minute, second, ms};
}

TEST(FormatDateTime, EveryTokenZeroPaddedAndOtherCharactersCopied)
{
    const platform::TDateTime early = Moment(2009, 3, 7, 4, 5, 9, 7);
    const platform::TDateTime late = Moment(2024, 12, 31, 23, 59, 58, 999);
    const struct {
        const char* pattern;
        const char* early;
        const char* late;
    } cases[] = {
        {"yyyymmddhhnnss", "20090307040509", "20241231235958"},  // a photo's name
        {"yyyymmdd", "20090307", "20241231"},                    // the upload key's date
        {"yy", "09", "24"},
        {"zzz", "007", "999"},
        {"hh:nn:ss.zzz", "04:05:09.007", "23:59:58.999"},
        {"d-m y", "d-m y", "d-m y"},  // single letters are no tokens
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FormatDateTime(c.pattern, early), c.early) << c.pattern;
        EXPECT_EQ(platform::FormatDateTime(c.pattern, late), c.late) << c.pattern;
    }
}

TEST(Clock, TheTestClockStandsInUntilItIsReset)
{
    const platform::TDateTime fixed = Moment(2001, 2, 3, 4, 5, 6, 7);
    platform::SetClockForTesting([fixed] { return fixed; });
    EXPECT_EQ(platform::FormatDateTime("yyyymmddhhnnsszzz", platform::Now()), "20010203040506007");
    platform::SetClockForTesting({});

    // The real local time again: the same calendar day as the C library's
    // (read twice, in case midnight passes in between).
    const auto today = [] {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return Moment(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0, 0);
    };
    const std::string before = platform::FormatDateTime("yyyymmdd", today());
    const platform::TDateTime now = platform::Now();
    const std::string after = platform::FormatDateTime("yyyymmdd", today());
    const std::string got = platform::FormatDateTime("yyyymmdd", now);
    EXPECT_TRUE(got == before || got == after) << got;
    EXPECT_GE(now.Millisecond, 0);
    EXPECT_LE(now.Millisecond, 999);
}

}  // namespace
