/*
 * Sends one POST per connection in a fixed order: parse the address, build the head, connect, send
 * head and body, read the reply. Parsing and building come before connecting, so a malformed
 * address fails without touching the network. Between requests socket_ is -1, and Disconnect
 * restores that. The cookie jar outlives the connections: each reply read may add to it, and the
 * next head draws on it.
 */
#include "platform/http.h"

#include <algorithm>
#include <vector>

#include <unistd.h>

#include <QUrl>

#include "platform/errors.h"
#include "platform/http_cookies.h"
#include "platform/http_reply.h"
#include "platform/http_socket.h"
#include "platform/http_testing.h"
#include "platform/http_text.h"
#include "platform/http_url.h"

namespace platform {

using http::OneLine;

TIdHTTP::TIdHTTP() : cookies_(std::make_unique<http::CookieJar>()) {}

TIdHTTP::~TIdHTTP() { Disconnect(); }

void TIdHTTP::Disconnect()
{
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

http::ReplyOptions TIdHTTP::ReplyOptionsFor(const http::ParsedUrl& url) const
{
    http::ReplyOptions options;
    options.readTimeoutMs = ReadTimeout;
    options.cookieUrl = http::CookieUrl(url);
    // An address that QUrl finds invalid is still posted, but the null pointer left here means no
    // cookies are sent or stored.
    if (AllowCookies && options.cookieUrl.isValid()) options.cookies = cookies_.get();
    return options;
}

void TIdHTTP::Post(const std::string& url, TStream& body, TStringStream& reply)
{
    Disconnect();
    const http::ParsedUrl parsed = http::ParseUrl(url);
    const http::ReplyOptions replyOptions = ReplyOptionsFor(parsed);

    // Fixed before sending because Content-Length announces it: 10 bytes at position 4 give 6, and
    // a position past the end gives 0.
    const int64_t bodySize = std::max<int64_t>(0, body.Size() - body.Position());
    std::string head = "POST " + parsed.target + " HTTP/1.0\r\n";
    head += "Content-Type: " + OneLine(Request.ContentType) + "\r\n";
    head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    head += "Host: " + parsed.hostHeader + "\r\n";
    head += "Accept: " + OneLine(Request.Accept) + "\r\n";
    head += "User-Agent: " + OneLine(Request.UserAgent) + "\r\n";
    head += "Connection: keep-alive\r\n";
    if (replyOptions.cookies) {
        std::string cookie = replyOptions.cookies->HeaderValue(replyOptions.cookieUrl);
        if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
    }
    head += "\r\n";

    // Stands before the connect so that a throw while sending or reading closes the socket too.
    struct CloseOnExit {
        TIdHTTP* http;
        ~CloseOnExit() { http->Disconnect(); }
    } closeOnExit{this};
    socket_ = connectPort_ > 0 ? http::Connect("127.0.0.1", connectPort_) : http::Connect(parsed.host, parsed.port);

    http::SendAll(socket_, head.data(), head.size());
    std::vector<char> chunk(http::kSocketChunkSize);
    for (int64_t left = bodySize; left > 0;) {
        int64_t n = body.Read(chunk.data(), std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        // The head has already promised bodySize bytes, so a stream that ends early cannot pass as
        // a complete request.
        if (n <= 0) throw EPlatformError("Stream read error");
        http::SendAll(socket_, chunk.data(), static_cast<size_t>(n));
        left -= n;
    }

    http::ReadReply(socket_, replyOptions, reply);
}

namespace http {

void ReadReplyAsPost(TIdHTTP& client, int fd, const std::string& url, TStringStream& reply)
{
    ReadReply(fd, client.ReplyOptionsFor(ParseUrl(url)), reply);
}

void ConnectTo(TIdHTTP& client, int port) { client.connectPort_ = port; }

}  // namespace http

}  // namespace platform
