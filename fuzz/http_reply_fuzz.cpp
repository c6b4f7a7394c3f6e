// The input is the whole reply the HTTP client reads after its request: it is
// written into one end of a socket pair, that end is closed, and the client's
// reply reader runs on the other end, so it meets the end of the connection
// rather than waiting for more.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/http.h"
#include "platform/http_testing.h"

namespace {

// Larger than the longest line accepted (16 KiB) and than the reader's
// buffer, and still small enough for the socket pair to hold unread.
constexpr size_t kMaxInput = 160 * 1024;

[[noreturn]] void Fail(const char* what)
{
    std::perror(what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) return -1;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) Fail("socketpair");
    // Never block on a full buffer: a short write is a fault of this harness.
    int flags = ::fcntl(fds[1], F_GETFL);
    ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fds[1], data + written, size - written);
        if (n <= 0) Fail("write to the socket pair");
        written += static_cast<size_t>(n);
    }
    ::close(fds[1]);

    platform::TIdHTTP http;
    platform::TStringStream reply;
    try {
        platform::http::ReadReplyAsPost(http, fds[0], "http://upload.example.com/upload/index.php", reply);
    } catch (const platform::EPlatformError&) {
        // Every failure the client can report; anything else escapes and is a fault.
    }
    ::close(fds[0]);
    // The body can only be made of the input's own bytes.
    if (static_cast<size_t>(reply.Size()) > size) std::abort();
    return 0;
}
