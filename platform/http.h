// A blocking HTTP/1.0 client that posts a body and reads one reply, over a
// fresh TCP connection per request. Failures are raised as EPlatformError
// with the messages the rest of the program shows unchanged:
//   "Socket Error # <errno>\r\n<system text>."  (connect, send, receive)
//   "Socket Error # 1\r\nHost not found."       (name not resolvable)
//   "Connection Closed Gracefully."             (peer closed too early)
//   "Undefined situation"                       (closed inside later headers)
//   "Max line length exceeded."                 (a line over 16384 bytes)
//   "Read Timeout"                              (a stalled reply)
//   the reply's status line                     (status not 2xx, or Location)
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/streams.h"

namespace platform {

class TIdHTTP;

namespace http {
class CookieJar;
struct ParsedUrl;
struct ReplyOptions;
// Seams of the tests, in platform/http_testing.h.
void ReadReplyAsPost(TIdHTTP& client, int fd, const std::string& url, TStringStream& reply);
void ConnectTo(TIdHTTP& client, int port);
}  // namespace http

enum TIdMaxLineAction { maException };
enum TIdHTTPOption { hoForceEncodeParams };
using TIdHTTPOptions = std::set<TIdHTTPOption>;

struct TIdHTTPRequest {
    // Sent as the Content-Type header, on one line.
    std::string ContentType = "text/html";
    std::string Accept = "text/html, */*";
    std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // The Content-Length header is always the body's byte count; -1 means
    // "unset" and other values are kept only as settings.
    int64_t ContentLength = -1;
    int64_t ContentRangeStart = 0;
    int64_t ContentRangeEnd = 0;
    bool BasicAuthentication = false;  // no credentials are ever sent
};

struct TIdProxyConnectionInfo {
    bool BasicAuthentication = false;
    int ProxyPort = 0;  // requests always go straight to the host
};

class TIdHTTP {
public:
    TIdHTTP();
    ~TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    TIdHTTPRequest Request;
    TIdProxyConnectionInfo ProxyParams;
    // Milliseconds to wait for each piece of a successful reply; 0 waits
    // without limit. The dropped body of a failing reply waits at most 2 s.
    int ReadTimeout = 0;
    // Kept as the component's stored settings; nothing reads these two: an
    // over-long line always fails, and addresses are never encoded.
    TIdMaxLineAction MaxLineAction = maException;
    TIdHTTPOptions HTTPOptions{hoForceEncodeParams};
    // Cookies set by replies are kept in memory for this object's lifetime
    // and sent back with later requests that they match.
    bool AllowCookies = true;

    // POSTs body, from its current position to its end, to url
    // ("http://host[:port]/target"), and writes the body of a successful
    // reply (status 200..299 without Location) into reply. Blocks until done.
    // A failed request leaves nothing of a reply in `reply`: a successful
    // reply's body that the connection's end or break cuts off is dropped.
    void Post(const std::string& url, TStream& body, TStringStream& reply);

private:
    friend void http::ReadReplyAsPost(TIdHTTP&, int, const std::string&, TStringStream&);
    friend void http::ConnectTo(TIdHTTP&, int);
    void Disconnect();
    http::ReplyOptions ReplyOptionsFor(const http::ParsedUrl& url) const;

    int socket_ = -1;
    int connectPort_ = 0;  // 0: where the address says
    std::unique_ptr<http::CookieJar> cookies_;
};

}  // namespace platform
