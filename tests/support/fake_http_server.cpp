/*
 * Plays prepared scripts on a loopback TCP socket, so that a test fixes the exact bytes and timing
 * an HTTP client sees. The constructor listens before it starts the thread that runs Run, which
 * takes one connection per script, one after another, and hands it to Play. Received bytes go into
 * requests_, which the test's thread reads under mutex_. The destructor writes a byte to the wake_
 * pipe that is not read back, so the pipe stays readable and ends each later poll too.
 * RefusingPort is separate: it holds a port by binding it without listening.
 */
#include "support/fake_http_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// No step waits longer than this for a client that does not answer.
constexpr int kGuardMs = 10000;

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    // The result is clamped at 0 because poll takes a negative timeout as "wait for ever".
    // Fractions are cut off, so 0.4 ms left gives 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The Content-Length of a request head; 0 when it has none.
size_t ContentLength(const std::string& head)
{
    std::string lower;
    for (char c : head) lower += Lower(c);
    // The leading newline ties the match to the start of a line, so "X-Content-Length:" is not
    // taken for it. The searched text is 16 characters long, hence the step to the value.
    size_t at = lower.find("\ncontent-length:");
    if (at == std::string::npos) return 0;
    at += 16;
    while (at < lower.size() && lower[at] == ' ') ++at;
    size_t n = 0;
    while (at < lower.size() && lower[at] >= '0' && lower[at] <= '9')
        n = n * 10 + static_cast<size_t>(lower[at++] - '0');
    return n;
}

}  // namespace

FakeHttpServer::Step FakeHttpServer::Send(std::string bytes, int64_t times)
{
    return {Step::Kind::Send, std::move(bytes), 0, times};
}
FakeHttpServer::Step FakeHttpServer::Pause(int ms) { return {Step::Kind::Pause, {}, ms}; }
FakeHttpServer::Step FakeHttpServer::ReadRequest() { return {Step::Kind::ReadRequest, {}, 0}; }
FakeHttpServer::Step FakeHttpServer::Close() { return {Step::Kind::Close, {}, 0}; }
FakeHttpServer::Step FakeHttpServer::Reset() { return {Step::Kind::Reset, {}, 0}; }

FakeHttpServer::Script FakeHttpServer::Reply(std::string bytes)
{
    return {ReadRequest(), Send(std::move(bytes)), Close()};
}

FakeHttpServer::FakeHttpServer(std::vector<Script> scripts, int port) : scripts_(std::move(scripts))
{
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    // With port 0 the system picks a free port, and getsockname writes the real one back into
    // addr.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first, since the close calls below may change errno.
        int err = errno;
        if (listener_ >= 0) ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::to_string(err));
    }
    port_ = ntohs(addr.sin_port);
    // Started last: Run uses the listener, the pipe and the scripts at once.
    thread_ = std::thread([this] { Run(); });
}

FakeHttpServer::~FakeHttpServer()
{
    char c = 'x';
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    // The thread must have ended before the descriptors it polls are closed.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string FakeHttpServer::Url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

int FakeHttpServer::Connections() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::vector<std::string> FakeHttpServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpServer::Run()
{
    for (size_t index = 0; index < scripts_.size(); ++index) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                // Keeps the same script for the next try. At index 0 the unsigned value wraps
                // round, and the loop's ++ brings it back to 0.
                --index;
                continue;
            }
            return;
        }
        if (fds[1].revents) return;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            --index;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // The record must exist before Play, which appends to requests_[index]; one entry per
            // accepted connection keeps both indexes in step.
            requests_.emplace_back();
        }
        Play(fd, index);
    }
}

FakeHttpServer::Received FakeHttpServer::ReceiveOnce(int fd, size_t index, int ms)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, ms);
    // An interrupted wait counts as Data with nothing added, so callers loop again with the time
    // they have left.
    if (ready < 0) return errno == EINTR ? Received::Data : Received::Closed;
    if (ready == 0) return Received::Timeout;
    if (fds[1].revents) return Received::Closed;
    char buffer[16384];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return Received::Closed;
    // Locked only after the waiting is over, so Requests and Connections do not block on a silent
    // client.
    std::lock_guard lock(mutex_);
    requests_[index].append(buffer, static_cast<size_t>(n));
    return Received::Data;
}

void FakeHttpServer::CloseGracefully(int fd, size_t index)
{
    ::shutdown(fd, SHUT_WR);
    // One deadline covers the whole drain, however often data arrives. Closing with unread input
    // could send a reset and cost the client the end of the reply.
    auto deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
    while (ReceiveOnce(fd, index, RemainingMs(deadline)) == Received::Data) {
    }
    ::close(fd);
}

// Play owns fd: each way out of it closes the socket, directly or through CloseGracefully.
void FakeHttpServer::Play(int fd, size_t index)
{
    for (const Step& step : scripts_[index]) {
        switch (step.kind) {
        case Step::Kind::Send:
            for (int64_t i = 0; i < step.times; ++i) {
                const char* data = step.bytes.data();
                size_t left = step.bytes.size();
                while (left > 0) {
                    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
                    // SIGPIPE that would end the test program. send may take only part of the
                    // bytes, so the loop moves on by n.
                    ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        ::close(fd);
                        return;
                    }
                    data += n;
                    left -= static_cast<size_t>(n);
                }
            }
            break;
        case Step::Kind::Pause: {
            auto deadline = Clock::now() + std::chrono::milliseconds(step.ms);
            Received got = Received::Data;
            while (got == Received::Data && RemainingMs(deadline) > 0)
                got = ReceiveOnce(fd, index, RemainingMs(deadline));
            if (got == Received::Closed) {
                ::close(fd);
                return;
            }
            break;
        }
        case Step::Kind::ReadRequest: {
            auto deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
            for (;;) {
                // Works on a copy, because ReceiveOnce locks the same non-recursive mutex.
                std::string seen;
                {
                    std::lock_guard lock(mutex_);
                    seen = requests_[index];
                }
                // For "POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\nok" headEnd is 34, so the
                // request is whole at 34 + 4 + 2 = 40 bytes.
                size_t headEnd = seen.find("\r\n\r\n");
                if (headEnd != std::string::npos &&
                    seen.size() >= headEnd + 4 + ContentLength(seen.substr(0, headEnd + 2)))
                    break;
                // A timeout or a closed client ends only this step; the script goes on with the
                // next one.
                if (ReceiveOnce(fd, index, RemainingMs(deadline)) != Received::Data) break;
            }
            break;
        }
        case Step::Kind::Close:
            CloseGracefully(fd, index);
            return;
        case Step::Kind::Reset: {
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
            return;
        }
        }
    }
    CloseGracefully(fd, index);
}

RefusingPort::RefusingPort()
{
    // The port stays 0 in addr, so the system chooses one; it remains taken until the destructor
    // closes fd_.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace testsupport
