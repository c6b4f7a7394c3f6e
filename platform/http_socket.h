// The client's TCP connection: connecting and sending. Failures are raised
// as "Socket Error # <errno>\r\n<system text>." (or "Host not found.").
#pragma once

#include <cstddef>
#include <string>

namespace platform::http {

// Bytes moved through the socket at a time.
constexpr size_t kSocketChunkSize = 64 * 1024;

[[noreturn]] void RaiseSocketError(int err);

// A connected socket to host:port, tried on each address the lookup gives.
int Connect(const std::string& host, int port);

// Sends all size bytes, however many calls it takes.
void SendAll(int fd, const char* data, size_t size);

}  // namespace platform::http
