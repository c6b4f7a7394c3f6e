// A stand-in for the sticker website in the end-to-end runs: answers one
// upload with a fixed body and saves the raw request as it arrived.
//
//   fake_website <reply body> <request file>
//
// Listens on a free loopback port and prints "ready <port>" once it does.
// Exits 0 after the request has been saved and the reply sent, 1 when no
// complete request came within 50 seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/fake_http_server.h"

namespace {

using testsupport::FakeHttpServer;

// True once the head and as many body bytes as its Content-Length are in.
bool Complete(const std::string& request)
{
    size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const std::string name = "\r\nContent-Length: ";
    size_t at = request.find(name);
    size_t length = 0;
    if (at != std::string::npos && at < end) length = std::strtoul(request.c_str() + at + name.size(), nullptr, 10);
    return request.size() >= end + 4 + length;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fake_website <reply body> <request file>\n");
        return 2;
    }
    const std::string body = argv[1];
    const std::string file = argv[2];
    try {
        FakeHttpServer server({FakeHttpServer::Reply(
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)});
        std::printf("ready %d\n", server.Port());
        std::fflush(stdout);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto requests = server.Requests();
            if (!requests.empty() && Complete(requests[0])) {
                // Written whole, then renamed, so a watcher never sees half of it.
                const std::string partial = file + ".part";
                std::ofstream(partial, std::ios::binary).write(requests[0].data(), requests[0].size());
                std::rename(partial.c_str(), file.c_str());
                return 0;  // the server's destructor lets the reply finish
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "fake_website: no complete request\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fake_website: %s\n", error.what());
        return 1;
    }
}
