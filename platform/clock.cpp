/*
 * Supplies local time as separate fields and turns such fields into text by a pattern. A test
 * clock, once set, answers in place of the system clock. Formatting uses only the moment it is
 * given, so it does not depend on which clock made it.
 */
#include "platform/clock.h"

#include <ctime>
#include <sys/time.h>

namespace platform {

static std::function<TDateTime()>& TestClock()
{
    static std::function<TDateTime()> clock;
    return clock;
}

void SetClockForTesting(std::function<TDateTime()> clock) { TestClock() = std::move(clock); }

TDateTime Now()
{
    if (TestClock()) return TestClock()();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    TDateTime now;
    now.Year = local.tm_year + 1900;
    now.Month = local.tm_mon + 1;
    now.Day = local.tm_mday;
    now.Hour = local.tm_hour;
    now.Minute = local.tm_min;
    now.Second = local.tm_sec;
    // Microseconds run from 0 to 999999, so this gives 0 to 999.
    now.Millisecond = static_cast<int>(tv.tv_usec / 1000);
    return now;
}

static void AppendPadded(std::string& out, int value, int digits)
{
    std::string text = std::to_string(value < 0 ? -value : value);
    // Keeps the last digits: 2024 in two digits gives "24", and 7 gives "07". The cut also keeps
    // the padding count below from going negative.
    if (static_cast<int>(text.size()) > digits) text = text.substr(text.size() - digits);
    out.append(digits - text.size(), '0');
    out += text;
}

std::string FormatDateTime(const std::string& pattern, const TDateTime& moment)
{
    struct Token {
        const char* text;
        int digits;
        int TDateTime::*field;
    };
    // The first match wins, so "yyyy" must stand before "yy", or a four-digit year would come out
    // as the short year twice.
    static const Token tokens[] = {
        {"yyyy", 4, &TDateTime::Year}, {"yy", 2, &TDateTime::Year},         {"mm", 2, &TDateTime::Month},
        {"dd", 2, &TDateTime::Day},    {"hh", 2, &TDateTime::Hour},         {"nn", 2, &TDateTime::Minute},
        {"ss", 2, &TDateTime::Second}, {"zzz", 3, &TDateTime::Millisecond},
    };
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const Token* match = nullptr;
        for (const Token& token : tokens) {
            // Near the pattern's end compare sees only what is left, so a lone "y" matches nothing
            // and is copied. Case matters, and token letters inside ordinary words are replaced
            // too.
            if (pattern.compare(i, std::char_traits<char>::length(token.text), token.text) == 0) {
                match = &token;
                break;
            }
        }
        if (match) {
            AppendPadded(out, moment.*(match->field), match->digits);
            i += std::char_traits<char>::length(match->text);
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

}  // namespace platform
