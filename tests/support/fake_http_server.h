// A scripted web site on the loopback interface, for tests of HTTP clients.
// It listens on 127.0.0.1 in a background thread, takes one connection per
// script (in order), records the raw bytes that each connection receives and
// plays the script's steps on it. After the last step it closes the
// connection as Close does, unless a step already closed it.
//
//   testsupport::FakeHttpServer server({
//       FakeHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
//   });
//   http.Post(server.Url("/?a=1"), body, reply);
//   EXPECT_EQ(server.Requests().at(0), "POST /?a=1 HTTP/1.0\r\n...");
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeHttpServer {
public:
    struct Step {
        enum class Kind { Send, Pause, ReadRequest, Close, Reset };
        Kind kind;
        std::string bytes;
        int ms = 0;
        int64_t times = 1;  // Send: how often the bytes go out in a row
    };
    using Script = std::vector<Step>;

    // Sends the bytes as they are, `times` times in a row (a big reply
    // without holding it).
    static Step Send(std::string bytes, int64_t times = 1);
    // Waits ms milliseconds, recording what arrives; ends early once the
    // client has closed its end.
    static Step Pause(int ms);
    // Reads until the request head and as many body bytes as its
    // Content-Length says have arrived (or the client closed its end).
    static Step ReadRequest();
    // Sends FIN, reads on until the client has closed its end, then closes.
    static Step Close();
    // Closes with SO_LINGER 0, so the client sees a connection reset.
    static Step Reset();
    // The usual script: read the whole request, send the reply, close.
    static Script Reply(std::string bytes);

    // Throws std::runtime_error when it cannot listen (e.g. the port is taken).
    explicit FakeHttpServer(std::vector<Script> scripts, int port = 0);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by target.
    std::string Url(const std::string& target = "/") const;
    // The connections taken so far.
    int Connections() const;
    // The bytes received on each connection taken so far. Complete for a
    // connection once its script's ReadRequest step has run; later bytes may
    // still be arriving while a closing step runs.
    std::vector<std::string> Requests() const;

private:
    void Run();
    void Play(int fd, size_t index);
    // One receive into the connection's record, waiting at most ms; Closed
    // also covers errors and the server stopping.
    enum class Received { Data, Closed, Timeout };
    Received ReceiveOnce(int fd, size_t index, int ms);
    void CloseGracefully(int fd, size_t index);

    std::vector<Script> scripts_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A loopback port where nobody listens, for as long as the object lives: a
// bound socket that does not listen refuses connections.
class RefusingPort {
public:
    RefusingPort();  // throws std::runtime_error when it cannot bind
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
