// The real opener: xdg-open gets the address's bytes, unchanged, as its one
// argument, and no shell ever sees them.
#include "platform/shell.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A desktop opener in front of PATH that writes down how it was called.
class FakeOpener {
public:
    FakeOpener()
    {
        // The script prints the argument count, a newline and the first argument with no newline
        // after it, so the bytes can be compared exactly. It writes to a temporary name and
        // renames it, so Out() never exists half written.
        testsupport::WriteFile(dir_.File("xdg-open"), "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" + Out() +
                                                          ".tmp'\nmv '" + Out() + ".tmp' '" + Out() + "'\n");
        chmod(dir_.File("xdg-open").c_str(), 0755);
        const char* path = getenv("PATH");
        // The value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        savedPath_ = path ? path : "";
        setenv("PATH", (dir_.Path() + ":" + savedPath_).c_str(), 1);
        // A hook left set would catch the address before the opener is started.
        platform::SetOpenHookForTesting({});
    }
    ~FakeOpener() { setenv("PATH", savedPath_.c_str(), 1); }

    std::string Out() const { return dir_.File("arguments"); }
    std::string Marker() const { return dir_.File("executed"); }

    // The argument count and the first argument, once the opener has run.
    std::string Called() const
    {
        // The opener runs as a process of its own, so its file is polled for, up to 250 times 20
        // ms, about five seconds.
        for (int i = 0; i < 250 && !fs::exists(Out()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(Out()) ? testsupport::ReadFile(Out()) : "<not started>";
    }

private:
    testsupport::TempDir dir_;
    std::string savedPath_;
};

TEST(OpenWebAddress, StartsTheOpenerWithTheAddressBytesAsOneArgumentWithoutAShell)
{
    const struct {
        const char* name;
        std::string address;  // "@" stands for the marker file's path
    } cases[] = {
        {"shell syntax", "http://h/a?b=1&c=$(touch @);d `touch @` | x; touch @ 'q\" \\"},
        {"bytes that are not UTF-8", "http://h/\xff\xfe\x80%zz\xc3(\xe5\xa4\xa7\xed\xa0\x80"},
        {"the longest that can be passed", "http://h/" + std::string(platform::LongestArgument() - 9, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpener opener;
        std::string address = c.address;
        // Each "@" becomes the marker's path, so a shell that interpreted the address would create
        // that file through touch.
        for (size_t at; (at = address.find('@')) != std::string::npos;) address.replace(at, 1, opener.Marker());
        platform::OpenWebAddress(nullptr, address);
        const std::string called = opener.Called();
        EXPECT_EQ(called.size(), address.size() + 2);
        EXPECT_TRUE(called == "1\n" + address) << called.substr(0, 200);
        EXPECT_FALSE(fs::exists(opener.Marker())) << "the address went through a shell";
    }
}

TEST(OpenWebAddress, AnAddressThatCannotBePassedWholeIsNotOpened)
{
    std::vector<std::string> opened;
    platform::SetOpenHookForTesting([&](QWidget*, const std::string& address) { opened.push_back(address); });
    platform::OpenWebAddress(nullptr, std::string("http://h/a\0b", 12));
    platform::OpenWebAddress(nullptr, std::string("\0", 1));
    // 9 bytes plus LongestArgument() - 8 is one byte over the limit.
    platform::OpenWebAddress(nullptr, "http://h/" + std::string(platform::LongestArgument() - 8, 'x'));
    // A good address comes last to show that the hook does record, so the missing ones were really
    // refused.
    platform::OpenWebAddress(nullptr, "http://h/ok");
    // The hook refers to the local vector and must be gone before the test returns.
    platform::SetOpenHookForTesting({});
    EXPECT_EQ(opened, std::vector<std::string>{"http://h/ok"});
}

}  // namespace
