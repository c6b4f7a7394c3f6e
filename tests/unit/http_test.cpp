#include "platform/http.h"
#include "platform/http_testing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "support/fake_http_server.h"

namespace {

using namespace std::string_literals;
using testsupport::FakeHttpServer;
using Script = FakeHttpServer::Script;

// Compared byte for byte between the Accept and Connection lines, so its line end belongs to the
// value.
const std::string kAgent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

// What one Post left behind. Both fields are filled on failure too, so a test can see that a
// failed Post handed over no part of a body.
struct Outcome {
    std::string error;  // empty when Post returned normally
    std::string reply;
};

// Catches only EPlatformError: an exception of another type leaves the helper and fails the test
// by itself. The default body is for tests that look only at the reply or the headers.
Outcome PostTo(platform::TIdHTTP& http, const std::string& url, const std::string& bodyText = "photo")
{
    platform::TMemoryStream body;
    body.WriteText(bodyText);
    // Post sends from the stream's position on, so the body is rewound to go out whole.
    body.SetPosition(0);
    platform::TStringStream reply;
    Outcome outcome;
    try {
        http.Post(url, body, reply);
    } catch (const platform::EPlatformError& e) {
        outcome.error = e.what();
        // An empty error means success to the callers, so an exception without text gets a visible
        // one instead of passing for a normal return.
        if (outcome.error.empty()) outcome.error = "<empty message>";
    }
    // Read after a failure as well: the failing cases of the reply table expect this to be empty.
    outcome.reply = reply.DataString();
    return outcome;
}

// The value of a request header, or "<none>".
std::string Header(const std::string& request, const std::string& name)
{
    std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
    // The leading line end ties the name to the start of a line: "Host" is not found in the
    // request line or at the end of a longer header name. The match is case-sensitive.
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    // The 4 counts the line end before the name and the colon and blank after it; for "Host" the
    // value starts 8 characters on.
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

// One comparison of the whole request pins the order of the headers and their spelling, not just
// their presence.
TEST(HttpRequest, SendsRequestLineHeadersAndBodyExactly)
{
    FakeHttpServer server({FakeHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    platform::TIdHTTP http;
    http.Request.ContentType = "multipart/form-data; boundary=-----abc";
    platform::TMemoryStream body;
    // The s suffix keeps the zero byte inside the body; as a plain literal it would end there.
    // After the 4 bytes of "SKIP" there remain 5 + 2 + 1 + 6 = 14 bytes, the Content-Length
    // expected below.
    body.WriteText("SKIP"s + "line1\r\n\0binary"s);
    body.SetPosition(4);  // sent from the position on
    platform::TStringStream reply;
    // Holds an escape, a bare tilde and the malformed escape %zz: the target must go out as given,
    // neither decoded nor encoded again.
    const std::string target = "/up/?a=face_upload&apikey=%7e~x%zz";
    http.Post(server.Url(target), body, reply);

    EXPECT_EQ(reply.DataString(), "ok");
    ASSERT_EQ(server.Connections(), 1);
    // The adjacent literals at the end join before their s suffix applies, so the headers' blank
    // line and the body form one string with its zero byte intact.
    EXPECT_EQ(server.Requests()[0], "POST " + target + " HTTP/1.0\r\n" +
                                        "Content-Type: multipart/form-data; boundary=-----abc\r\n"
                                        "Content-Length: 14\r\n"
                                        "Host: 127.0.0.1:" +
                                        std::to_string(server.Port()) + "\r\n" + "Accept: text/html, */*\r\n" + kAgent +
                                        "Connection: keep-alive\r\n"
                                        "\r\n"
                                        "line1\r\n\0binary"s);
}

// The Host header of addresses on hosts the test cannot serve (port 80
// among them): the connection goes to the fake site, the request stays.
TEST(HttpRequest, HostHeaderCarriesThePortUnlessItIs80)
{
    const struct {
        const char* url;
        const char* requestLine;
        const char* host;
    } cases[] = {
        {"http://127.0.0.1/x", "POST /x HTTP/1.0", "127.0.0.1"},
        {"http://127.0.0.1:80?q", "POST /?q HTTP/1.0", "127.0.0.1"},
        {"http://upload.example.com/?a=1", "POST /?a=1 HTTP/1.0", "upload.example.com"},
        {"http://Upload.Example.com:080/", "POST / HTTP/1.0", "Upload.Example.com"},
        {"http://upload.example.com:/", "POST / HTTP/1.0", "upload.example.com"},
        {"http://upload.example.com:8080/", "POST / HTTP/1.0", "upload.example.com:8080"},
        {"http://[::1]:80/", "POST / HTTP/1.0", "[::1]"},
        {"http://[::1]:81/", "POST / HTTP/1.0", "[::1]:81"},
    };
    std::vector<Script> scripts;
    // One script for each case, because each Post opens a connection of its own.
    for (size_t i = 0; i < std::size(cases); ++i) scripts.push_back(FakeHttpServer::Reply("HTTP/1.0 200 OK\r\n\r\n"));
    FakeHttpServer server(scripts);
    platform::TIdHTTP http;
    platform::http::ConnectTo(http, server.Port());
    for (const auto& c : cases) EXPECT_EQ(PostTo(http, c.url).error, "") << c.url;
    const auto requests = server.Requests();
    // Stops the test here if a request did not arrive, since the loop below indexes both lists
    // with the same i.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(requests[i].substr(0, requests[i].find("\r\n")), cases[i].requestLine) << cases[i].url;
        EXPECT_EQ(Header(requests[i], "Host"), cases[i].host) << cases[i].url;
    }
}

// One reply script and what Post must make of it.
struct ReplyCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    std::string name;
    Script script;
    std::string error;  // empty: Post succeeds
    std::string reply;
};

// GoogleTest finds this through the argument's namespace and prints the name; without it a case
// would be shown as a dump of the struct's raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Scripts that leave the connection open after their reply show that the
// client stops reading where the framing says the body ends.
Script ThenStayOpen(const std::string& bytes)
{
    // A client that read on past the framed body would sit in the pause, or hand over surplus
    // bytes such as the "EXTRA" of PlainBody.
    return {FakeHttpServer::ReadRequest(), FakeHttpServer::Send(bytes), FakeHttpServer::Pause(10000)};
}
// Here the close itself is the signal: it ends a body that has no usable length, and cuts off one
// that has.
Script ThenClose(const std::string& bytes) { return FakeHttpServer::Reply(bytes); }
// The bytes, a pause long enough for the client to take them, then a reset.
Script ThenReset(const std::string& bytes)
{
    Script script{FakeHttpServer::ReadRequest()};
    // With no bytes the send is left out, so the reset comes before any part of a reply.
    if (!bytes.empty()) script.push_back(FakeHttpServer::Send(bytes));
    script.push_back(FakeHttpServer::Pause(200));
    script.push_back(FakeHttpServer::Reset());
    return script;
}

// Each failing row names the exact message. For a reply that is not accepted this is its status
// line as received, trailing blank included, as in "HTTP/1.1 404 Not Found ". A break in the
// connection has its own texts, and an orderly close is told apart from a reset.
std::vector<ReplyCase> ReplyCases()
{
    const std::string closed = "Connection Closed Gracefully.";
    // The limit is 16384 characters without the line end, whether that is CR LF or LF alone. The
    // rows sit on both sides of it: "X: " with 16381 letters makes 16384 and passes, with 16382 it
    // fails. Likewise "HTTP/1.1 200 " is 13 + 16371, and "5;" is 2 + 16382.
    const std::string maxLine = "Max line length exceeded.";
    // 104 is ECONNRESET on Linux; the number and the text stand on two lines.
    const std::string reset = "Socket Error # 104\r\nConnection reset by peer.";
    // The size must agree with the Content-Length written out in the LargeBody row.
    const std::string big(300000, 'b');
    // The rows also fix how a body is framed. A usable Content-Length comes first, even beside
    // chunked: 3 of "abcd" gives "abc". Then comes chunked, with hexadecimal sizes, so "A "
    // announces ten bytes, and a line end inside a chunk is data. Otherwise the body runs to the
    // connection's end, which also holds for a negative or overflowing length.
    return {
        {"PlainBody", ThenStayOpen("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"), "", "hello"},
        {"BinaryBodyUnchanged", ThenStayOpen("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\na\r\nb\0\r\r\nc\n"s), "",
         "a\r\nb\0\r\r\nc\n"s},
        {"BareLineFeeds", ThenStayOpen("HTTP/1.1 200 OK\nContent-Length: 2\n\nok"), "", "ok"},
        {"LargeBody", ThenStayOpen("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + big), "", big},
        {"EmptyByLength", ThenStayOpen("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nNOT"), "", ""},
        {"NoContentReadsNoBody", ThenStayOpen("HTTP/1.1 204 No Content\r\n\r\nNOT"), "", ""},
        {"Chunked",
         ThenStayOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
                      "5;name=\"v\"\r\nhe\r\nl\r\nA \r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\nNOT"),
         "", "he\r\nl0123456789"},
        {"LengthBeforeChunked",
         ThenStayOpen("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabcd"), "", "abc"},
        {"ToEndOfConnection", ThenClose("HTTP/1.0 200 OK\r\nServer: x\r\n\r\nuntil\r\nclose"), "", "until\r\nclose"},
        {"NegativeLengthToEnd", ThenClose("HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nall of it"), "", "all of it"},
        {"OverflowingLengthToEnd", ThenClose("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nall"), "",
         "all"},
        {"ContinueThenOk",
         ThenStayOpen("HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), "", "ok"},
        // Only 100 is an interim reply to pass over.
        {"SwitchingProtocolsFails",
         ThenStayOpen(
             "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
         "HTTP/1.1 101 Switching Protocols", ""},
        // No time limit while a successful reply is awaited or its body read.
        {"StallsBeforeReplyAndInsideBody",
         {FakeHttpServer::ReadRequest(), FakeHttpServer::Pause(3000),
          FakeHttpServer::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhttp:"), FakeHttpServer::Pause(3000),
          FakeHttpServer::Send("//a/b"), FakeHttpServer::Pause(10000)},
         "",
         "http://a/b"},
        {"RedirectNotFollowed",
         ThenStayOpen("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 5\r\n\r\nmoved"),
         "HTTP/1.1 302 Found", ""},
        {"SuccessWithLocationFails", ThenStayOpen("HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok"),
         "HTTP/1.1 200 OK", ""},
        {"ServerErrorBodyDropped", ThenStayOpen("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nwrong"),
         "HTTP/1.1 500 Internal Server Error", ""},
        {"FailingChunkedBodyDropped",
         ThenStayOpen("HTTP/1.1 404 Not Found \r\nTransfer-Encoding: chunked\r\n\r\n5\r\nwrong\r\n0\r\n\r\n"),
         "HTTP/1.1 404 Not Found ", ""},
        {"FailingBodyToEnd", ThenClose("HTTP/1.0 403 Forbidden\r\n\r\nwrong"), "HTTP/1.0 403 Forbidden", ""},
        {"FailingBodyCutShort", ThenClose("HTTP/1.1 503 Busy\r\nContent-Length: 10\r\n\r\nabc"), "HTTP/1.1 503 Busy",
         ""},
        {"NotModifiedHasNoBody", ThenStayOpen("HTTP/1.1 304 Not Modified\r\n\r\n"), "HTTP/1.1 304 Not Modified", ""},
        {"CloseWithoutReply", {FakeHttpServer::ReadRequest(), FakeHttpServer::Close()}, closed, ""},
        {"CloseInsideStatusLine", ThenClose("HTTP/1.1 20"), closed, ""},
        {"CloseInsideFirstHeader", ThenClose("HTTP/1.1 200 OK\r\nContent-Ty"), closed, ""},
        {"CloseInsideLaterHeaders", ThenClose("HTTP/1.1 200 OK\r\nServer: x\r\nContent-Le"), "Undefined situation", ""},
        {"CloseInsideFailingHeaders", ThenClose("HTTP/1.1 500 Oops\r\nServer: x\r\nConte"), "HTTP/1.1 500 Oops", ""},
        {"HeaderLineAtLimit",
         ThenStayOpen("HTTP/1.1 200 OK\r\nX: " + std::string(16381, 'a') + "\r\nContent-Length: 2\r\n\r\nok"), "",
         "ok"},
        {"HeaderLineAtLimitBareLineFeed",
         ThenStayOpen("HTTP/1.1 200 OK\nX: " + std::string(16381, 'a') + "\nContent-Length: 2\n\nok"), "", "ok"},
        {"HeaderLineOverLimit",
         ThenStayOpen("HTTP/1.1 200 OK\r\nX: " + std::string(16382, 'a') + "\r\nContent-Length: 2\r\n\r\nok"), maxLine,
         ""},
        {"HeaderLineOverLimitBareLineFeed",
         ThenStayOpen("HTTP/1.1 200 OK\nX: " + std::string(16382, 'a') + "\nContent-Length: 2\n\nok"), maxLine, ""},
        {"StatusLineAtLimit",
         ThenStayOpen("HTTP/1.1 200 " + std::string(16371, 'a') + "\r\nContent-Length: 2\r\n\r\nok"), "", "ok"},
        {"ChunkSizeLineAtLimit",
         ThenStayOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(16382, 'x') +
                      "\r\nhello\r\n0\r\n\r\n"),
         "", "hello"},
        {"ChunkSizeLineOverLimit",
         ThenStayOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(16383, 'x') +
                      "\r\nhello\r\n0\r\n\r\n"),
         maxLine, ""},
        {"StatusLineOverLimit", ThenStayOpen("HTTP/1.1 200 " + std::string(16372, 'a') + "\r\n\r\n"), maxLine, ""},
        {"HeaderLineTooLong", ThenStayOpen("HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a') + "\r\n\r\n"), maxLine,
         ""},
        {"StatusLineTooLong", ThenStayOpen("HTTP/1.1 200 " + std::string(20000, 'a') + "\r\n\r\n"), maxLine, ""},
        {"ChunkSizeLineTooLong",
         ThenStayOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(20000, 'x') +
                      "\r\nhello\r\n"),
         maxLine, ""},
        {"ChunkSizeOverflow",
         ThenStayOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nhello\r\n"),
         "Invalid chunk size", ""},
        // A body cut off, by the connection's end or a reset at any stage of
        // the reply, is never a success, and nothing of it is kept.
        {"BodyCutShort", ThenClose("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), closed, ""},
        {"ChunkedCutShort", ThenClose("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n5\r\nde"),
         closed, ""},
        {"ResetBeforeReply", ThenReset(""), reset, ""},
        {"ResetInsideStatusLine", ThenReset("HTTP/1.1 20"), reset, ""},
        {"ResetAfterStatusLine", ThenReset("HTTP/1.1 200 OK\r\n"), reset, ""},
        {"ResetInsideHeaders", ThenReset("HTTP/1.1 200 OK\r\nServ"), reset, ""},
        {"ResetAfterContinue", ThenReset("HTTP/1.1 100 Continue\r\n\r\n"), reset, ""},
        {"ResetInsideFailingHeaders", ThenReset("HTTP/1.1 500 Oops\r\nServ"), reset, ""},
        {"ResetBeforeBody", ThenReset("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"), reset, ""},
        {"ResetInsideBody", ThenReset("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), reset, ""},
        {"ResetInsideBodyToEnd", ThenReset("HTTP/1.0 200 OK\r\n\r\npart"), reset, ""},
        {"ResetInsideChunkSize", ThenReset("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1"), reset,
         ""},
        {"ResetInsideChunkData", ThenReset("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n5\r\nde"),
         reset, ""},
        {"ResetInsideChunkLineEnd", ThenReset("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r"), reset,
         ""},
        // A failing reply's status line says more than the broken drain.
        {"ResetInsideFailingBody", ThenReset("HTTP/1.1 503 Busy\r\nContent-Length: 10\r\n\r\nabc"), "HTTP/1.1 503 Busy",
         ""},
        // The one slow case: the client gives up after its 2 s wait.
        {"FailingBodyStalls", ThenStayOpen("HTTP/1.1 500 Oops\r\nContent-Length: 10\r\n\r\nabc"), "Read Timeout", ""},
    };
}

// Holds no state: each case builds its own server and client, so no cookie or connection passes
// from one row to another.
class HttpReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(HttpReply, Outcome)
{
    const ReplyCase& c = GetParam();
    // The braces make a list of one script, for a single connection.
    FakeHttpServer server({c.script});
    platform::TIdHTTP http;
    Outcome outcome = PostTo(http, server.Url("/p"));
    EXPECT_EQ(outcome.error, c.error);
    // Size and content are checked apart, and the content as a plain truth value, so that a
    // mismatch in the 300000-byte body does not print both strings in full.
    EXPECT_EQ(outcome.reply.size(), c.reply.size());
    EXPECT_TRUE(outcome.reply == c.reply);
    EXPECT_EQ(server.Connections(), 1);  // nothing retried or followed
}

INSTANTIATE_TEST_SUITE_P(Table, HttpReply, testing::ValuesIn(ReplyCases()),
                         [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// A write to a reset connection can raise SIGPIPE, which by default ends the process; reaching the
// checks at all shows that the client turns it into an error.
TEST(HttpRequest, ResetWhileSendingIsSocketErrorNotSignal)
{
    // The site drops the connection before taking the request; a body this
    // large cannot fit in the socket buffers, so the send itself fails.
    FakeHttpServer server({{FakeHttpServer::Reset()}});
    platform::TIdHTTP http;
    // 8 << 20 is 8388608 bytes, 8 MiB.
    Outcome outcome = PostTo(http, server.Url("/p"), std::string(8 << 20, 'x'));
    // Timing decides between the two: a send that meets the reset reports ECONNRESET (104), one on
    // a connection already known to be broken reports EPIPE (32).
    EXPECT_TRUE(outcome.error == "Socket Error # 104\r\nConnection reset by peer." ||
                outcome.error == "Socket Error # 32\r\nBroken pipe.")
        << outcome.error;
    EXPECT_EQ(outcome.reply, "");
}

TEST(HttpConnect, RefusedPortIsSocketError)
{
    testsupport::RefusingPort nobody;
    platform::TIdHTTP http;
    Outcome outcome = PostTo(http, "http://127.0.0.1:" + std::to_string(nobody.Port()) + "/");
    // 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(outcome.error, "Socket Error # 111\r\nConnection refused.");
}

TEST(HttpConnect, UnresolvableHostAndBadUrls)
{
    platform::TIdHTTP http;
    // The top-level domain .invalid is reserved and has no hosts, so the lookup fails on any
    // network.
    EXPECT_EQ(PostTo(http, "http://no-such-host.invalid/?a=1").error, "Socket Error # 1\r\nHost not found.");
    // Three reasons for refusal follow: a scheme other than http, a port above 65535 and a raw
    // blank in the path. The message repeats the whole address, and the same client goes on
    // working after each failure.
    EXPECT_EQ(PostTo(http, "https://127.0.0.1/").error, "Invalid URL: https://127.0.0.1/");
    EXPECT_EQ(PostTo(http, "http://127.0.0.1:99999/").error, "Invalid URL: http://127.0.0.1:99999/");
    EXPECT_EQ(PostTo(http, "http://127.0.0.1/a b").error, "Invalid URL: http://127.0.0.1/a b");
}

TEST(HttpCookies, StoredFromRepliesAndSentBackWhereTheyMatch)
{
    // Stops before the blank line that ends the headers, so each script can add its cookies and
    // then close the block.
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
    FakeHttpServer server({
        FakeHttpServer::Reply(ok + "Set-Cookie: a=1\r\n"
                                   "Set-Cookie: other=2; Path=/elsewhere\r\n"
                                   "Set-Cookie: old=3; Expires=Wed, 01 Jan 2020 00:00:00 GMT\r\n"
                                   "Set-Cookie: safe=4; Secure\r\n"
                                   "Set-Cookie: foreign=5; Domain=example.com\r\n"
                                   "Set-Cookie: root=6; Path=/\r\n"
                                   "\r\n"),
        // A failing reply's cookies are kept too.
        FakeHttpServer::Reply("HTTP/1.1 500 Oops\r\nSet-Cookie: late=7; Path=/up/deeper\r\nSet-Cookie: a=8\r\n"
                              "Content-Length: 0\r\n\r\n"),
        FakeHttpServer::Reply(ok + "\r\n"),
        FakeHttpServer::Reply(ok + "\r\n"),
    });
    platform::TIdHTTP http;
    EXPECT_EQ(PostTo(http, server.Url("/up/first")).error, "");
    // The query is not part of the path that cookies are matched against.
    EXPECT_EQ(PostTo(http, server.Url("/up/second?x=1")).error, "HTTP/1.1 500 Oops");
    EXPECT_EQ(PostTo(http, server.Url("/up/deeper/third")).error, "");
    platform::TIdHTTP fresh;  // the jar belongs to one client
    EXPECT_EQ(PostTo(fresh, server.Url("/up/fourth")).error, "");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);  // a fresh connection per Post
    EXPECT_EQ(Header(requests[0], "Cookie"), "<none>");
    // Of the six cookies two are left: the others fail on the path, the expiry date, Secure over
    // plain http, and a domain the host does not belong to. The cookie a has no Path and takes the
    // folder of the request, /up.
    EXPECT_EQ(Header(requests[1], "Cookie"), "a=1; root=6");
    // The longer path goes first: /up/deeper, then /up, then /. The second reply's a=8 has
    // replaced a=1, because name, host and default path are the same.
    EXPECT_EQ(Header(requests[2], "Cookie"), "late=7; a=8; root=6");
    EXPECT_EQ(Header(requests[3], "Cookie"), "<none>");
}

TEST(HttpCookies, HostOnlyCookieNotSentToAnotherHost)
{
    FakeHttpServer server({
        FakeHttpServer::Reply("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 0\r\n\r\n"),
        FakeHttpServer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
    });
    platform::TIdHTTP http;
    const std::string port = std::to_string(server.Port());
    // Both addresses reach the same server, port and path, so the host name is all that can keep
    // the cookie back.
    EXPECT_EQ(PostTo(http, "http://localhost:" + port + "/").error, "");
    EXPECT_EQ(PostTo(http, "http://127.0.0.1:" + port + "/").error, "");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Confirms that the first Post went out under the name localhost; otherwise the cookie check
    // below would prove nothing.
    EXPECT_EQ(Header(requests[0], "Host"), "localhost:" + port);
    EXPECT_EQ(Header(requests[1], "Cookie"), "<none>");
}

// Stores the cookies of one successful reply from url, read through a socket
// pair as Post would read it.
void SetCookiesFrom(platform::TIdHTTP& http, const std::string& url, const std::vector<std::string>& setCookies)
{
    // The reply is built in full first; its zero length lets the client finish at the blank line.
    std::string bytes = "HTTP/1.1 200 OK\r\n";
    for (const std::string& cookie : setCookies) bytes += "Set-Cookie: " + cookie + "\r\n";
    bytes += "Content-Length: 0\r\n\r\n";
    int fds[2];
    // The client reads from fds[0] and the thread writes to fds[1].
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Writing needs its own thread: a reply larger than the socket's buffer blocks the writer
    // until someone reads, and on one thread the reading would not start.
    std::thread writer([&] {
        for (size_t done = 0; done < bytes.size();) {
            // A write may take only part of the bytes, so the loop goes on from what was accepted
            // and gives up on an error.
            ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    platform::TStringStream reply;
    // The url supplies the host and path the cookies are stored under; nothing connects to it. A
    // failure here must not leave the function, because destroying the thread before its join
    // would end the program.
    EXPECT_NO_THROW(platform::http::ReadReplyAsPost(http, fds[0], url, reply));
    writer.join();
    ::close(fds[0]);
}

// The names of the cookies a request to url carries, sorted.
std::vector<std::string> CookieNamesFor(platform::TIdHTTP& http, const std::string& url)
{
    // A 204 reply has no body and sets no cookie, so asking leaves the stored cookies as they
    // were.
    FakeHttpServer server({FakeHttpServer::Reply("HTTP/1.0 204 No Content\r\n\r\n")});
    platform::http::ConnectTo(http, server.Port());
    EXPECT_EQ(PostTo(http, url).error, "");
    // The client outlives this server, so it must not keep the server's port for a later request.
    platform::http::ConnectTo(http, 0);
    std::vector<std::string> names;
    const auto requests = server.Requests();
    if (requests.size() != 1) return names;
    const std::string line = Header(requests[0], "Cookie");
    if (line == "<none>") return names;
    // For "a=1; root=6" the first round ends at 3 and takes "a"; the next starts at 5, finds no
    // separator, ends at 11 and takes "root". Then at is 13, past the end, and the loop stops.
    for (size_t at = 0; at <= line.size();) {
        size_t end = line.find("; ", at);
        if (end == std::string::npos) end = line.size();
        names.push_back(line.substr(at, line.find('=', at) - at));
        at = end + 2;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// prefix + from .. prefix + (to - 1), in this order.
std::vector<std::string> Numbered(const std::string& prefix, int from, int to)
{
    // The upper bound is left out: from 10 to 30 gives 20 names.
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

// Text order puts "c10" before "c2", so lists built in number order need the same sorting as
// CookieNamesFor before the two can be compared.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Cookies(const std::vector<std::string>& names, const std::string& attributes = "")
{
    std::vector<std::string> cookies;
    // The attributes are added unchanged to each cookie, as in "d0=v; Domain=b.test".
    for (const std::string& name : names) cookies.push_back(name + "=v" + attributes);
    return cookies;
}

TEST(HttpCookies, ACookieOfMoreThan4096BytesIsIgnored)
{
    platform::TIdHTTP http;
    // Name, value and attributes count: these are 4096 and 4097 bytes.
    const std::string attributes = "; Path=/";
    // The 5 is the length of "fits=" and of "over=", and the attributes take 8 more. That leaves
    // 4083 letters for the cookie that fits and 4084 for the one that is a byte too long.
    SetCookiesFrom(http, "http://a.test/",
                   {"fits=" + std::string(4096 - 5 - attributes.size(), 'x') + attributes,
                    "over=" + std::string(4097 - 5 - attributes.size(), 'x') + attributes});
    EXPECT_EQ(CookieNamesFor(http, "http://a.test/"), std::vector<std::string>{"fits"});
}

TEST(HttpCookies, FiftyPerDomainTheOldestGoFirst)
{
    platform::TIdHTTP http;
    // Set before all the others, these are the oldest cookies of the client; that they survive to
    // the end shows the limit of fifty counts each domain by itself.
    SetCookiesFrom(http, "http://other.test/", Cookies(Numbered("o", 0, 5)));
    SetCookiesFrom(http, "http://b.test/", Cookies(Numbered("h", 0, 30)));
    // Cookies for the domain b.test from a host in it count with b.test's own.
    SetCookiesFrom(http, "http://www.b.test/", Cookies(Numbered("d", 0, 30), "; Domain=b.test"));
    // 30 + 30 cookies are ten more than the domain may hold, so h0 to h9 go, and 20 + 30 = 50
    // remain.
    std::vector<std::string> expected = Numbered("h", 10, 30);
    const std::vector<std::string> domain = Numbered("d", 0, 30);
    expected.insert(expected.end(), domain.begin(), domain.end());
    EXPECT_EQ(CookieNamesFor(http, "http://b.test/"), Sorted(expected));
    // Setting a kept cookie again replaces it and makes it the newest.
    SetCookiesFrom(http, "http://b.test/", Cookies({"h10"}));
    SetCookiesFrom(http, "http://b.test/", Cookies({"new"}));
    // With h10 renewed, h11 is the oldest, and the cookie "new" pushes it out as the fifty-first.
    expected.erase(std::find(expected.begin(), expected.end(), "h11"));
    expected.push_back("new");
    EXPECT_EQ(CookieNamesFor(http, "http://b.test/"), Sorted(expected));
    // Another domain keeps its own.
    EXPECT_EQ(CookieNamesFor(http, "http://other.test/"), Sorted(Numbered("o", 0, 5)));
}

TEST(HttpCookies, ThreeThousandInAllTheOldestGoFirst)
{
    platform::TIdHTTP http;
    // 61 hosts with 50 cookies each make 3050, which is 50 above the limit, while no single domain
    // exceeds its own fifty. The surplus is exactly what h0.test set first.
    for (int host = 0; host < 61; ++host)
        SetCookiesFrom(http, "http://h" + std::to_string(host) + ".test/", Cookies(Numbered("c", 0, 50)));
    EXPECT_EQ(CookieNamesFor(http, "http://h0.test/"), std::vector<std::string>{});
    EXPECT_EQ(CookieNamesFor(http, "http://h1.test/"), Sorted(Numbered("c", 0, 50)));
    EXPECT_EQ(CookieNamesFor(http, "http://h60.test/"), Sorted(Numbered("c", 0, 50)));
    // One more pushes out the oldest one left.
    SetCookiesFrom(http, "http://h0.test/", Cookies({"late"}));
    EXPECT_EQ(CookieNamesFor(http, "http://h0.test/"), std::vector<std::string>{"late"});
    // Only c0 of h1.test has gone. The request to h1.test above had just sent it, so age counts
    // from when a cookie was set, not from its last use.
    EXPECT_EQ(CookieNamesFor(http, "http://h1.test/"), Sorted(Numbered("c", 1, 50)));
}

}  // namespace
