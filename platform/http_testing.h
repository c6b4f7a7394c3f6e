// Seams of the HTTP client for its tests and its fuzzer.
#pragma once

#include <string>

#include "platform/http.h"

namespace platform::http {

// Reads one reply from fd, a connected socket whose request has been sent,
// exactly as client's Post to url would, cookies included; fd stays open.
void ReadReplyAsPost(TIdHTTP& client, int fd, const std::string& url, TStringStream& reply);

// Makes client's connections go to 127.0.0.1:port, whatever host and port
// the address names; the request itself stays as the address says. 0 restores.
void ConnectTo(TIdHTTP& client, int port);

}  // namespace platform::http
