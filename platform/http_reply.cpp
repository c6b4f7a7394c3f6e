#include "platform/http_reply.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "platform/errors.h"
#include "platform/http_cookies.h"
#include "platform/http_socket.h"
#include "platform/http_text.h"

namespace platform::http {

namespace {

// Longest status, header or chunk-size line accepted, without its line end.
constexpr size_t kMaxLineLength = 16384;
// How long the dropped body of a failing reply may stall per piece.
constexpr int kFailingBodyWaitMs = 2000;
// A reply cannot make us keep more cookies than this.
constexpr size_t kMaxCookiesPerReply = 256;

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

// Buffered reading of the reply, with a wait limit per piece.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd), buffer_(kSocketChunkSize) {}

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

void ReadReply(int fd, const ReplyOptions& options, TStringStream& reply)
{
    Reader reader(fd);
    reader.SetWait(options.readTimeoutMs > 0 ? options.readTimeoutMs : -1);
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
    if (options.cookies) options.cookies->Store(options.cookieUrl, replyHead.setCookies);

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

}  // namespace platform::http
