/*
 * Opens a blocking TCP connection and pushes bytes through it. Connect resolves the host, then
 * tries the addresses in order until one accepts, and hands the open descriptor to the caller, who
 * must close it. System call failures end in RaiseSocketError, which needs the errno value passed
 * in before another call can change it.
 */
#include "platform/http_socket.h"

#include <cerrno>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/errors.h"

namespace platform::http {

void RaiseSocketError(int err)
{
    throw EPlatformError("Socket Error # " + std::to_string(err) + "\r\n" + SystemErrorText(err) + ".");
}

int Connect(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        if (found) ::freeaddrinfo(found);
        // netdb's HOST_NOT_FOUND.
        throw EPlatformError("Socket Error # 1\r\nHost not found.");
    }
    int lastError = ECONNREFUSED;
    int fd = -1;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINTR) {
            // The attempt goes on in the background: wait for its outcome.
            pollfd p{fd, POLLOUT, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
            rc = soError == 0 ? 0 : -1;
            // Puts the outcome where a plain connect would have left it, so the code below handles
            // both cases alike.
            errno = soError;
        }
        if (rc == 0) break;
        // Saved before close, which may change errno; the last address tried decides the error
        // raised.
        lastError = errno;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0) RaiseSocketError(lastError);
    return fd;
}

void SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a connection broken by the peer return EPIPE instead of raising
        // SIGPIPE, which would by default end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseSocketError(errno);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace platform::http
