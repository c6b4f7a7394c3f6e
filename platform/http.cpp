#include "platform/http.h"

#include "platform/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDateTime>
#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

namespace platform {

namespace {

// Longest status, header or chunk-size line accepted, without its line end.
constexpr size_t kMaxLineLength = 16384;
// How long the dropped body of a failing reply may stall per piece.
constexpr int kFailingBodyWaitMs = 2000;
// A reply cannot make us keep more cookies than this.
constexpr size_t kMaxCookiesPerReply = 256;
constexpr size_t kBufferSize = 64 * 1024;

// Raised for failures that the dropping of a failing reply's body must not
// hide behind the status line.
class ReadTimeoutError : public EPlatformError {
public:
    ReadTimeoutError() : EPlatformError("Read Timeout") {}
};
class MaxLineError : public EPlatformError {
public:
    MaxLineError() : EPlatformError("Max line length exceeded.") {}
};

EPlatformError ClosedGracefully() { return EPlatformError("Connection Closed Gracefully."); }

[[noreturn]] void RaiseSocketError(int err)
{
    throw EPlatformError("Socket Error # " + std::to_string(err) + "\r\n" + SystemErrorText(err) + ".");
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool ContainsNoCase(const std::string& haystack, const std::string& needle)
{
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char x, char y) { return Lower(x) == Lower(y); });
    return it != haystack.end();
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A header value must stay on its own line.
std::string OneLine(const std::string& value)
{
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

struct ParsedUrl {
    std::string host;        // as given, without brackets, for the lookup
    std::string hostHeader;  // as given, plus ":port" unless it is 80
    int port = 80;
    std::string target;      // path and query, exactly as given
};

EPlatformError InvalidUrl(const std::string& url) { return EPlatformError("Invalid URL: " + url); }

ParsedUrl ParseUrl(const std::string& url)
{
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) throw InvalidUrl(url);
    const std::string scheme = "http://";
    if (url.size() < scheme.size() || !EqualsNoCase(url.substr(0, scheme.size()), "http://")) throw InvalidUrl(url);

    size_t start = scheme.size();
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);

    ParsedUrl parsed;
    std::string hostText;  // as it stands in the URL, brackets included
    std::string portText;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) throw InvalidUrl(url);
        hostText = authority.substr(0, close + 1);
        parsed.host = authority.substr(1, close - 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') throw InvalidUrl(url);
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        hostText = authority.substr(0, colon);
        parsed.host = hostText;
        if (colon != std::string::npos) {
            hasPort = true;
            portText = authority.substr(colon + 1);
        }
    }
    if (parsed.host.empty()) throw InvalidUrl(url);
    if (hasPort && !portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) throw InvalidUrl(url);
        parsed.port = std::stoi(portText);
        if (parsed.port < 1 || parsed.port > 65535) throw InvalidUrl(url);
    }
    parsed.hostHeader = hostText;
    if (parsed.port != 80) parsed.hostHeader += ":" + std::to_string(parsed.port);

    // A fragment never travels; the rest goes out as it stands.
    std::string target = url.substr(end);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.front() != '/') target.insert(0, "/");
    parsed.target = target;
    return parsed;
}

int Connect(const ParsedUrl& url)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(url.port);
    if (::getaddrinfo(url.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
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
            errno = soError;
        }
        if (rc == 0) break;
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
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseSocketError(errno);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Buffered reading of the reply, with a wait limit per piece.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd), buffer_(kBufferSize) {}

    // Milliseconds to wait for each further piece; negative waits without limit.
    void SetWait(int ms) { waitMs_ = ms; }

    // One line without its end (LF, and a CR just before it). False when the
    // connection ended first; line then holds what had arrived of it.
    bool ReadLine(std::string& line)
    {
        line.clear();
        for (;;) {
            if (begin_ == end_ && !Fill()) return false;
            const char* from = buffer_.data() + begin_;
            const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
            size_t take = lf ? static_cast<size_t>(lf - from) : end_ - begin_;
            // One byte of slack for a CR that the line end drops.
            if (line.size() + take > kMaxLineLength + 1) throw MaxLineError();
            line.append(from, take);
            begin_ += take;
            if (lf) {
                ++begin_;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.size() > kMaxLineLength) throw MaxLineError();
                return true;
            }
        }
    }

    // Up to count bytes into sink (nullptr drops them); fewer only when the
    // connection ended first.
    int64_t Read(int64_t count, TStream* sink)
    {
        int64_t done = 0;
        while (done < count) {
            if (begin_ == end_ && !Fill()) break;
            size_t take = static_cast<size_t>(std::min<int64_t>(count - done, static_cast<int64_t>(end_ - begin_)));
            if (sink) sink->Write(buffer_.data() + begin_, static_cast<int64_t>(take));
            begin_ += take;
            done += static_cast<int64_t>(take);
        }
        return done;
    }

    void ReadToEnd(TStream* sink) { Read(std::numeric_limits<int64_t>::max(), sink); }

private:
    bool Fill()
    {
        if (eof_) return false;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, waitMs_);
            if (ready < 0) {
                if (errno == EINTR) continue;
                RaiseSocketError(errno);
            }
            if (ready == 0) throw ReadTimeoutError();
            ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                RaiseSocketError(errno);
            }
            if (n == 0) {
                eof_ = true;
                return false;
            }
            begin_ = 0;
            end_ = static_cast<size_t>(n);
            return true;
        }
    }

    int fd_;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    int waitMs_ = -1;
};

// The status code of a status line such as "HTTP/1.1 200 OK"; -1 if none.
int StatusCode(const std::string& line)
{
    size_t space = line.find(' ');
    if (space == std::string::npos) return -1;
    size_t at = line.find_first_not_of(' ', space);
    if (at == std::string::npos || line.size() - at < 3) return -1;
    int code = 0;
    for (size_t i = at; i < at + 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        code = code * 10 + (line[i] - '0');
    }
    if (line.size() > at + 3 && line[at + 3] != ' ' && line[at + 3] != '\t') return -1;
    return code;
}

// A Content-Length value: decimal digits only, repeated copies agreeing.
bool ParseContentLength(const std::string& value, int64_t& length)
{
    bool any = false;
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos) comma = value.size();
        std::string item = Trim(value.substr(pos, comma - pos));
        if (item.empty()) return false;
        int64_t n = 0;
        for (char c : item) {
            if (c < '0' || c > '9') return false;
            if (n > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return false;
            n = n * 10 + (c - '0');
        }
        if (any && n != length) return false;
        length = n;
        any = true;
        pos = comma + 1;
    }
    return any;
}

// The hexadecimal size in front of a chunk, before any extension.
bool ParseChunkSize(const std::string& line, int64_t& size)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    int64_t n = 0;
    size_t digits = 0;
    for (; at < line.size(); ++at, ++digits) {
        char c = Lower(line[at]);
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else break;
        if (n > (std::numeric_limits<int64_t>::max() >> 4)) return false;
        n = (n << 4) | d;
    }
    if (digits == 0) return false;
    at = line.find_first_not_of(" \t", at);
    if (at != std::string::npos && line[at] != ';') return false;
    size = n;
    return true;
}

struct ReplyHead {
    std::string statusLine;
    int code = -1;
    bool location = false;
    bool chunked = false;
    bool lengthSeen = false;
    bool lengthValid = true;
    int64_t length = 0;
    std::vector<std::string> setCookies;

    bool Success() const { return code >= 200 && code <= 299 && !location; }
};

void ReadHeaders(Reader& reader, ReplyHead& head)
{
    std::string line;
    for (bool first = true;; first = false) {
        if (!reader.ReadLine(line)) {
            if (first || head.code == 100) throw ClosedGracefully();
            if (head.Success()) throw EPlatformError("Undefined situation");
            throw EPlatformError(head.statusLine);
        }
        if (line.empty()) return;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Location")) {
            head.location = true;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            if (ContainsNoCase(value, "chunked")) head.chunked = true;
        } else if (EqualsNoCase(name, "Content-Length")) {
            int64_t n = 0;
            if (!ParseContentLength(value, n) || (head.lengthSeen && n != head.length)) {
                head.lengthValid = false;
            } else {
                head.length = n;
            }
            head.lengthSeen = true;
        } else if (EqualsNoCase(name, "Set-Cookie")) {
            if (head.setCookies.size() < kMaxCookiesPerReply) head.setCookies.push_back(value);
        }
    }
}

void ReadChunked(Reader& reader, TStream* sink)
{
    std::string line;
    for (;;) {
        if (!reader.ReadLine(line)) throw ClosedGracefully();
        int64_t size = 0;
        if (!ParseChunkSize(line, size)) throw EPlatformError("Invalid chunk size");
        // The body is complete; trailers, if any, are left unread since the
        // connection closes after the reply.
        if (size == 0) return;
        if (reader.Read(size, sink) < size) throw ClosedGracefully();
        if (!reader.ReadLine(line)) throw ClosedGracefully();  // the line end after the data
    }
}

// The body by the first framing rule that applies.
void ReadBody(Reader& reader, const ReplyHead& head, TStream* sink)
{
    const int code = head.code;
    if ((code >= 100 && code < 200) || code == 204 || code == 304) return;  // never a body
    const bool validLength = head.lengthSeen && head.lengthValid;
    if (validLength && head.length > 0) {
        if (reader.Read(head.length, sink) < head.length) throw ClosedGracefully();
    } else if (head.chunked) {
        ReadChunked(reader, sink);
    } else if (!validLength) {
        reader.ReadToEnd(sink);
    }
}

}  // namespace

// The common limits of browsers (RFC 6265, section 6.1), so that a website
// cannot make the jar, nor the Cookie line of later requests, grow without
// bound: a Set-Cookie value (name, value and attributes) longer than this is
// ignored, and the least recently set cookies go first.
constexpr size_t kMaxCookieBytes = 4096;
constexpr int kMaxCookiesPerDomain = 50;
constexpr qsizetype kMaxCookies = 3000;

// Qt's jar does the domain, path, expiry and secure matching, and keeps the
// cookies in the order they were set.
class TIdHTTP::CookieJar : private QNetworkCookieJar {
public:
    void Store(const QUrl& url, const std::vector<std::string>& setCookies)
    {
        QList<QNetworkCookie> cookies;
        for (const std::string& value : setCookies)
            if (value.size() <= kMaxCookieBytes) cookies += QNetworkCookie::parseCookies(QByteArray::fromStdString(value));
        if (!cookies.isEmpty() && setCookiesFromUrl(cookies, url)) Evict();
    }

    std::string HeaderValue(const QUrl& url) const
    {
        std::string value;
        for (const QNetworkCookie& cookie : cookiesForUrl(url)) {
            if (!value.empty()) value += "; ";
            value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly).toStdString();
        }
        return OneLine(value);
    }

private:
    // Keeps the newest cookies within the limits; expired ones go at once.
    void Evict()
    {
        const QList<QNetworkCookie> all = allCookies();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QHash<QString, int> perDomain;
        QList<QNetworkCookie> kept;
        for (auto it = all.crbegin(); it != all.crend() && kept.size() < kMaxCookies; ++it) {
            if (!it->isSessionCookie() && it->expirationDate() < now) continue;
            QString domain = it->domain();
            if (domain.startsWith('.')) domain.remove(0, 1);
            if (++perDomain[domain] > kMaxCookiesPerDomain) continue;
            kept.prepend(*it);
        }
        if (kept.size() != all.size()) setAllCookies(kept);
    }
};

TIdHTTP::TIdHTTP() : cookies_(std::make_unique<CookieJar>()) {}

TIdHTTP::~TIdHTTP() { Disconnect(); }

void TIdHTTP::Disconnect()
{
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void TIdHTTP::Post(const std::string& url, TStream& body, TStringStream& reply)
{
    Disconnect();
    const ParsedUrl parsed = ParseUrl(url);
    const QUrl cookieUrl(QString::fromStdString("http://" + parsed.hostHeader + parsed.target), QUrl::TolerantMode);
    const bool useCookies = AllowCookies && cookieUrl.isValid();

    const int64_t bodySize = std::max<int64_t>(0, body.Size() - body.Position());
    std::string head = "POST " + parsed.target + " HTTP/1.0\r\n";
    head += "Content-Type: " + OneLine(Request.ContentType) + "\r\n";
    head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    head += "Host: " + parsed.hostHeader + "\r\n";
    head += "Accept: " + OneLine(Request.Accept) + "\r\n";
    head += "User-Agent: " + OneLine(Request.UserAgent) + "\r\n";
    head += "Connection: keep-alive\r\n";
    if (useCookies) {
        std::string cookie = cookies_->HeaderValue(cookieUrl);
        if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
    }
    head += "\r\n";

    struct CloseOnExit {
        TIdHTTP* http;
        ~CloseOnExit() { http->Disconnect(); }
    } closeOnExit{this};
    socket_ = Connect(connectPortForTesting_ > 0 ? ParsedUrl{"127.0.0.1", {}, connectPortForTesting_, {}} : parsed);

    SendAll(socket_, head.data(), head.size());
    std::vector<char> chunk(kBufferSize);
    for (int64_t left = bodySize; left > 0;) {
        int64_t n = body.Read(chunk.data(), std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        if (n <= 0) throw EPlatformError("Stream read error");
        SendAll(socket_, chunk.data(), static_cast<size_t>(n));
        left -= n;
    }

    ReadReply(socket_, cookieUrl, useCookies, reply);
}

void TIdHTTP::ReadReplyForTesting(int fd, const std::string& url, TStringStream& reply)
{
    const ParsedUrl parsed = ParseUrl(url);
    const QUrl cookieUrl(QString::fromStdString("http://" + parsed.hostHeader + parsed.target), QUrl::TolerantMode);
    ReadReply(fd, cookieUrl, AllowCookies && cookieUrl.isValid(), reply);
}

void TIdHTTP::ReadReply(int fd, const QUrl& cookieUrl, bool useCookies, TStringStream& reply)
{
    Reader reader(fd);
    reader.SetWait(ReadTimeout > 0 ? ReadTimeout : -1);
    ReplyHead replyHead;
    for (;;) {
        replyHead = ReplyHead{};
        do {
            if (!reader.ReadLine(replyHead.statusLine)) throw ClosedGracefully();
        } while (replyHead.statusLine.empty());
        replyHead.code = StatusCode(replyHead.statusLine);
        ReadHeaders(reader, replyHead);
        if (replyHead.code != 100) break;
    }
    if (useCookies) cookies_->Store(cookieUrl, replyHead.setCookies);

    if (replyHead.Success()) {
        try {
            ReadBody(reader, replyHead, &reply);
        } catch (...) {
            // A body that did not arrive whole is no reply: none of it stays.
            reply.Clear();
            throw;
        }
        return;
    }
    // A failing reply's body is read and dropped; its status line is the
    // message, unless the body stalls or carries an over-long line.
    reader.SetWait(kFailingBodyWaitMs);
    try {
        ReadBody(reader, replyHead, nullptr);
    } catch (const ReadTimeoutError&) {
        throw;
    } catch (const MaxLineError&) {
        throw;
    } catch (const EPlatformError&) {
        // The connection ended or broke: the status line says more.
    }
    throw EPlatformError(replyHead.statusLine);
}

}  // namespace platform
