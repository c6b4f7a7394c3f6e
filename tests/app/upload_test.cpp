// The Upload button of the photo window, clicked inside the window's modal
// loop, against a scripted website on loopback that each test points the
// upload host at.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#ifdef ZELVANI_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/jpeg.h"
#include "platform/shell.h"
#include "settings.h"
#include "support/app_windows.h"
#include "support/fake_http_server.h"
#include "support/modal_loops.h"
#include "support/test_support.h"
#include "upload/upload.h"

namespace fs = std::filesystem;
using platform::TDateTime;
using platform::TMessageKind;
using Server = testsupport::FakeHttpServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Initialised at namespace scope, so the call has run before the tests below are registered and
// long before any of them touches Form1.
const auto* const kWindows = testsupport::AddAppWindows();

const QString kBadKeyMessage = QString::fromUtf8("错误的apikey，请检查您的系统时间.");
const QString kBusyMessage = QString::fromUtf8("服务器忙，请稍后再试.");

// The length is counted from the body in bytes, so "badkey" is announced as 6 and the reply has a
// definite end without the connection having to close.
std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

#ifdef ZELVANI_HAVE_OPENSSL
std::string Hex(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // The high half of each byte comes first, so the byte 0xdf is written as "df".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
#endif

// The day's key, worked out apart from the program's own digest.
std::string ExpectedKey(const std::string& date)
{
    const std::string text = std::string(settings::UploadSalt) + date;
#ifdef ZELVANI_HAVE_OPENSSL
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The call sets size to the digest's real length, 16 bytes for MD5, which Hex turns into 32
    // digits.
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return Hex(digest, size);
#else
    // printf %s '<salt><date>' | md5sum, for the default salt.
    if (text == "placeholder-salt!20090307") return "df290c66d3aa0776ffd9120ec627072a";
    // The whole text is compared, salt included, so a build with another salt ends in the failure
    // below instead of being measured against a digest that does not belong to it.
    if (text == "placeholder-salt!20100101") return "3f5670e2ae2f4608931b11285c7839ce";
    ADD_FAILURE() << "no reference digest for this salt without OpenSSL";
    return {};
#endif
}

// With the 15 digits of a moment this makes 42 characters, a length that the header and body sizes
// checked below depend on.
std::string Boundary(const std::string& digits) { return std::string(27, '-') + digits; }

// The body of an upload of `photo`, byte by byte.
std::string ExpectedBody(const std::string& boundary, const std::string& photo)
{
    // The body opens with a line break before the first delimiter, and that break counts towards
    // Content-Length. The "--" of each delimiter comes on top of the boundary's own 27 dashes, so
    // 29 dashes stand in a row.
    return "\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"upload.jpg\"\r\n"
           "Content-Type: image/jpeg\r\n\r\n" +
           photo + "\r\n--" + boundary + "--\r\n";
}

struct Request {
    std::string line;
    std::vector<std::pair<std::string, std::string>> headers;
    // Header lines kept unsplit, without their line ends, for checks on a line's full length.
    std::vector<std::string> headerLines;
    std::string body;

    // The value of the one header of that name; "<none>" or "<repeated>" else.
    std::string Header(const std::string& name) const
    {
        // Marker words rather than an empty string, so that a missing header, a repeated one and
        // one with an empty value can be told apart in a failure. Names are compared with their
        // exact case.
        std::string value = "<none>";
        int seen = 0;
        for (const auto& [n, v] : headers)
            if (n == name) {
                value = v;
                ++seen;
            }
        return seen > 1 ? "<repeated>" : value;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& header : headers) names.push_back(header.first);
        // Sorting makes the comparison independent of the order in which headers are sent.
        // Duplicates stay in the list, so a header sent twice still fails it.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string BoundaryFromContentType() const
    {
        const std::string prefix = "multipart/form-data; boundary=";
        std::string type = Header("Content-Type");
        return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : "<no boundary>";
    }
};

// Splits raw request bytes into the parts of Request. A request without a complete head is
// reported as a failure and comes back empty, so the caller's own checks then fail too instead of
// reading past the end.
Request Parse(const std::string& raw)
{
    Request request;
    // The first blank line ends the head. Later ones may belong to the body, where the photo's
    // bytes can hold any sequence.
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) {
        ADD_FAILURE() << "no complete request head in: " << raw.substr(0, 200);
        return request;
    }
    // Two of the four bytes are kept, so the last header line ends in a line break like the others
    // and the searches in the loop below find an end for each line.
    std::string head = raw.substr(0, end + 2);
    request.body = raw.substr(end + 4);
    size_t at = head.find("\r\n");
    request.line = head.substr(0, at);
    for (at += 2; at < head.size();) {
        size_t next = head.find("\r\n", at);
        std::string line = head.substr(at, next - at);
        request.headerLines.push_back(line);
        size_t colon = line.find(": ");
        // A line without ": " is kept whole as a name with an empty value, so a malformed header
        // shows up in Names() instead of vanishing.
        request.headers.emplace_back(line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
        at = next + 2;
    }
    return request;
}

// One call of the open hook, recorded in the order the calls came.
struct Opened {
    QWidget* owner;
    std::string address;
};

// What the window looked like while a message box was up.
struct WhileShown {
    bool windowVisible;
    bool uploadEnabled;
};

// The window right after the click handler returned.
struct After {
    bool windowOpen = false;
    bool uploadEnabled = false;
};

const TDateTime kMoment{2009, 3, 7, 14, 5, 9, 45};  // boundary digits 030709140509045

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = fs::current_path();
        fs::current_path(dir_.Path());
        cwd_ = fs::current_path().string();

        QImage image(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 5, y * 7, (x ^ y) * 9));
        platform::TJPEGImage jpeg;
        jpeg.Assign(image);
        jpeg.CompressionQuality = 100;
        jpeg.Compress();
        const std::string photoPath = dir_.File("20090307140509.jpg");
        jpeg.SaveToFile(photoPath);
        photo_ = ReadFile(photoPath);
        ASSERT_GT(photo_.size(), 100u);
        Form1->Image1->Picture().LoadFromFile(photoPath);
        Form1->Image1->PictureChanged();
        Form1->Button2->setEnabled(true);

        moment_ = kMoment;
        platform::SetClockForTesting([this] { return moment_; });
        platform::SetOpenHookForTesting([this](QWidget* owner, const std::string& address) {
            opened_.push_back({owner, address});
        });
        platform::SetMessageHookForTesting([this](TMessageKind kind, const QString& caption, const QString& text) {
            messages_.messages.push_back({kind, caption, text});
            whileShown_.push_back({Form1->isVisible(), Form1->Button2->isEnabled()});
        });
    }

    void TearDown() override
    {
        upload::SetUploadHostForTesting({});
        platform::SetClockForTesting({});
        platform::SetOpenHookForTesting({});
        if (!home_.empty()) fs::current_path(home_);
    }

    // A website playing the scripts, one connection each, that the uploads go to.
    std::unique_ptr<Server> Serve(std::vector<Server::Script> scripts)
    {
        auto server = std::make_unique<Server>(std::move(scripts));
        uploadHost_ = "127.0.0.1:" + std::to_string(server->Port());
        upload::SetUploadHostForTesting(uploadHost_);
        return server;
    }

    // Points the uploads at a port where nobody listens.
    void ServeNobody()
    {
        refusing_ = std::make_unique<testsupport::RefusingPort>();
        upload::SetUploadHostForTesting("127.0.0.1:" + std::to_string(refusing_->Port()));
    }

    // Shows the photo window, clicks Upload in its modal loop and runs `more`
    // there; then closes the window if it is still up.
    After ClickUpload(const std::function<void()>& more = {})
    {
        After after;
        testsupport::Inside([&] {
            Form1->Button2->click();
            if (more) more();
            after = {Form1->isVisible(), Form1->Button2->isEnabled()};
            if (Form1->isVisible()) Form1->Close();
        });
        Form1->ShowModal();
        EXPECT_FALSE(Form1->isVisible());
        return after;
    }

    void ExpectOneMessage(TMessageKind kind, const QString& text)
    {
        // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
        // goes on with its remaining checks.
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].kind, kind);
        EXPECT_EQ(messages_.messages[0].caption, QString::fromUtf8("Zelvani大头贴"));
        EXPECT_EQ(messages_.messages[0].text, text);
    }

    std::string uploadHost_;
    std::unique_ptr<testsupport::RefusingPort> refusing_;
    TempDir dir_;
    fs::path home_;
    std::string cwd_;
    std::string photo_;
    TDateTime moment_;
    std::vector<Opened> opened_;
    testsupport::MessageRecorder messages_;
    std::vector<WhileShown> whileShown_;
};

TEST_F(UploadTest, TheWebsiteReceivesTheWholeRequest)
{
    const auto server = Serve({Server::Reply(Ok("badkey"))});
    ClickUpload();

    ASSERT_EQ(server->Connections(), 1);
    const Request request = Parse(server->Requests()[0]);
    const std::string boundary = Boundary("030709140509045");
    EXPECT_EQ(request.line, "POST /?a=face_upload&apikey=" + ExpectedKey("20090307") + " HTTP/1.0");
    EXPECT_EQ(request.Names(), (std::vector<std::string>{
                                   "Accept", "Connection", "Content-Length", "Content-Type", "Host", "User-Agent"}));
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    for (const std::string& line : request.headerLines)
        if (line.rfind("Content-Type:", 0) == 0) {
            EXPECT_EQ(line.size(), 86u) << line;
        }
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(191 + photo_.size()));
    EXPECT_EQ(request.Header("Host"), uploadHost_);
    EXPECT_EQ(request.Header("Accept"), "text/html, */*");
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(request.Header("Connection"), "keep-alive");
    EXPECT_EQ(request.body.size(), 191 + photo_.size());
    EXPECT_TRUE(request.body == ExpectedBody(boundary, photo_)) << "the body differs from the expected layout";
    EXPECT_EQ(request.BoundaryFromContentType(), boundary);
    EXPECT_TRUE(ReadFile(dir_.File("upload.jpg")) == photo_) << "upload.jpg is not the photo file";
    ExpectOneMessage(TMessageKind::Plain, kBadKeyMessage);
}

// One reply of the website, and what the user sees of it.
struct ReplyCase {
    const char* name;
    // One script serves one connection.
    std::vector<Server::Script> scripts;  // none: nobody listens
    // Looked at only when message is set; the rows without a box just fill it in.
    TMessageKind kind;
    const char* message;  // nullptr: no message box
    const char* opened;   // nullptr: nothing opened
    // Whether the window is still up when the click handler returns, before the test closes it.
    bool staysOpen;
};

std::vector<ReplyCase> ReplyCases()
{
    using S = Server;
    const auto P = TMessageKind::Plain;
    const auto E = TMessageKind::Error;
    const char* badkey = "错误的apikey，请检查您的系统时间.";
    const char* busy = "服务器忙，请稍后再试.";
    return {
        {"Badkey", {S::Reply(Ok("badkey"))}, P, badkey, nullptr, true},
        {"Wrong", {S::Reply(Ok("wrong"))}, P, busy, nullptr, true},
        {"BadkeyWithTrailingBlank", {S::Reply(Ok("badkey "))}, P, nullptr, nullptr, false},
        {"BadkeyInOtherCase", {S::Reply(Ok("Badkey"))}, P, nullptr, nullptr, false},
        {"BadkeyWithLineEnd", {S::Reply(Ok("badkey\r\n"))}, P, nullptr, nullptr, false},
        {"WrongWithTrailingBlank", {S::Reply(Ok("wrong "))}, P, nullptr, nullptr, false},
        {"WrongInOtherCase", {S::Reply(Ok("Wrong"))}, P, nullptr, nullptr, false},
        {"WrongWithLineEnd", {S::Reply(Ok("wrong\r\n"))}, P, nullptr, nullptr, false},
        {"EmptyBody", {S::Reply(Ok(""))}, P, nullptr, nullptr, false},
        // Whatever follows a 204 is no body.
        {"NoContent", {S::Reply("HTTP/1.1 204 No Content\r\n\r\nbadkey")}, P, nullptr, nullptr, false},
        {"ChunkedAddress",
         {S::Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nhttp://x\r\n2\r\n/y\r\n0\r\n\r\n")},
         P,
         nullptr,
         "http://x/y",
         false},
        {"BodyToEndOfConnection",
         {S::Reply("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nwrong")},
         P,
         busy,
         nullptr,
         true},
        {"InterimReplyPassedOver",
         {S::Reply("HTTP/1.1 100 Continue\r\n\r\n" + Ok("badkey"))},
         P,
         badkey,
         nullptr,
         true},
        {"HttpAddress", {S::Reply(Ok("http://a/b"))}, P, nullptr, "http://a/b", false},
        {"HttpsAddressInCapitals", {S::Reply(Ok("HTTPS://a/b"))}, P, nullptr, "HTTPS://a/b", false},
        {"OtherScheme", {S::Reply(Ok("ftp://a"))}, P, nullptr, nullptr, false},
        {"LocalPath", {S::Reply(Ok("/tmp/x"))}, P, nullptr, nullptr, false},
        // An error word counts only in a successful reply; the handler adds
        // "." since "r", "d" and "K" sort after it.
        {"WrongWithServerError",
         {S::Reply("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nwrong")},
         E,
         "HTTP/1.0 500 Internal Server Error.",
         nullptr,
         false},
        {"RedirectNotFollowed",
         {S::Reply("HTTP/1.1 302 Found\r\nLocation: http://a/b\r\nContent-Length: 10\r\n\r\nhttp://a/b")},
         E,
         "HTTP/1.1 302 Found.",
         nullptr,
         false},
        {"SuccessWithLocation",
         {S::Reply("HTTP/1.1 200 OK\r\nLocation: http://a/b\r\nContent-Length: 10\r\n\r\nhttp://a/b")},
         E,
         "HTTP/1.1 200 OK.",
         nullptr,
         false},
        {"ClosedInStatusLine",
         {{S::ReadRequest(), S::Send("HTTP/1.1 2"), S::Close()}},
         E,
         "Connection Closed Gracefully.",
         nullptr,
         false},
        {"ClosedInFirstHeaderLine",
         {{S::ReadRequest(), S::Send("HTTP/1.1 200 OK\r\nContent-Len"), S::Close()}},
         E,
         "Connection Closed Gracefully.",
         nullptr,
         false},
        {"ClosedInLaterHeaderLine",
         {{S::ReadRequest(), S::Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nX-Trace"), S::Close()}},
         E,
         "Undefined situation.",
         nullptr,
         false},
        {"OverlongHeaderLine",
         {S::Reply("HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'a') + "\r\nContent-Length: 6\r\n\r\nbadkey")},
         E,
         "Max line length exceeded.",
         nullptr,
         false},
        {"StalledFailingBody",
         {{S::ReadRequest(), S::Send("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\nwro"),
           S::Pause(6000), S::Close()}},
         E,
         "Read Timeout.",
         nullptr,
         false},
        // A successful reply cut off inside its body, by the connection's end
        // or a reset: the part that came is a whole address, and is never
        // opened.
        {"ClosedInsideBody",
         {{S::ReadRequest(), S::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhttp://example.invalid/trunc"),
           S::Close()}},
         E,
         "Connection Closed Gracefully.",
         nullptr,
         false},
        {"ResetInsideBody",
         {{S::ReadRequest(), S::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhttp://example.invalid/trunc"),
           S::Pause(200), S::Reset()}},
         E,
         "Socket Error # 104\r\nConnection reset by peer.",
         nullptr,
         false},
        // The reply's bytes reach the opener as they came; one that holds a
        // NUL byte cannot be passed whole and is not opened.
        {"AddressBytesUnchanged",
         {S::Reply(Ok("http://a/\xff\xfe%zz\xe5\xa4\xa7"))},
         P,
         nullptr,
         "http://a/\xff\xfe%zz\xe5\xa4\xa7",
         false},
        {"AddressWithNulByte", {S::Reply(Ok(std::string("http://a/b\0c", 12)))}, P, nullptr, nullptr, false},
        {"NobodyListening", {}, E, "Socket Error # 111\r\nConnection refused.", nullptr, false},
    };
}

// GoogleTest finds this by argument type and prints the case's name instead of a dump of the
// struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class UploadReplyTest : public UploadTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(UploadReplyTest, ShowsOpensAndClosesAsTheReplyAsks)
{
    const ReplyCase& c = GetParam();
    std::unique_ptr<Server> server;
    if (c.scripts.empty()) {
        ServeNobody();
    } else {
        server = Serve(c.scripts);
    }

    const After after = ClickUpload();

    if (server) {
        EXPECT_EQ(server->Connections(), 1);
    }
    if (c.message) {
        ExpectOneMessage(c.kind, QString::fromUtf8(c.message));
    } else {
        EXPECT_TRUE(messages_.messages.empty()) << messages_.messages[0].text.toStdString();
    }
    // Every box comes while the window is still up and before the button is
    // enabled again.
    for (const WhileShown& shown : whileShown_) {
        EXPECT_TRUE(shown.windowVisible);
        EXPECT_FALSE(shown.uploadEnabled);
    }
    if (c.opened) {
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].address, c.opened);
        EXPECT_EQ(opened_[0].owner, Form1);
    } else {
        EXPECT_TRUE(opened_.empty()) << opened_[0].address;
    }
    EXPECT_EQ(after.windowOpen, c.staysOpen);
    // Enabled again by the action after an error word, else by FormClose.
    EXPECT_TRUE(after.uploadEnabled);
    EXPECT_TRUE(Form1->Button2->isEnabled());
}

// GoogleTest wants these names unique within the suite and made of letters, digits and
// underscores, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Replies, UploadReplyTest, ::testing::ValuesIn(ReplyCases()),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(UploadTest, EveryUploadIsFreshButCookiesComeBack)
{
    const auto server = Serve(
        {Server::Reply("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc123; Path=/\r\nContent-Length: 5\r\n\r\nwrong"),
         // Takes the cookie back, so that later uploads carry none.
         Server::Reply("HTTP/1.1 200 OK\r\nSet-Cookie: sid=gone; Max-Age=0; Path=/\r\nContent-Length: 5\r\n\r\nwrong"),
         Server::Reply(Ok("badkey"))});
    std::vector<std::string> leftBefore;
    const After after = ClickUpload([&] {
        for (int minute : {6, 7}) {
            leftBefore.push_back(ReadFile(dir_.File("upload.jpg")));
            WriteFile(dir_.File("upload.jpg"), "stale");
            moment_ = {2009, 3, 7, 14, minute, 10, 46};
            Form1->Button2->click();
        }
    });

    ASSERT_EQ(server->Connections(), 3);
    const std::vector<std::string> raw = server->Requests();
    const std::string boundaries[] = {
        Boundary("030709140509045"), Boundary("030709140610046"), Boundary("030709140710046")};
    const char* cookies[] = {"<none>", "sid=abc123", "<none>"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("upload " + std::to_string(i + 1));
        const Request request = Parse(raw[i]);
        // One key all day long.
        EXPECT_EQ(request.line, "POST /?a=face_upload&apikey=" + ExpectedKey("20090307") + " HTTP/1.0");
        EXPECT_EQ(request.Header("Cookie"), cookies[i]);
        EXPECT_EQ(request.BoundaryFromContentType(), boundaries[i]);
        EXPECT_TRUE(request.body == ExpectedBody(boundaries[i], photo_)) << "the body differs";
    }
    ASSERT_EQ(leftBefore.size(), 2u);
    for (const std::string& left : leftBefore) EXPECT_TRUE(left == photo_) << "upload.jpg is not the photo file";
    EXPECT_TRUE(ReadFile(dir_.File("upload.jpg")) == photo_) << "upload.jpg was not rewritten";
    ASSERT_EQ(messages_.messages.size(), 3u);
    EXPECT_EQ(messages_.messages[0].text, kBusyMessage);
    EXPECT_EQ(messages_.messages[1].text, kBusyMessage);
    EXPECT_EQ(messages_.messages[2].text, kBadKeyMessage);
    EXPECT_TRUE(after.windowOpen);
    EXPECT_TRUE(after.uploadEnabled);
}

// What stands in the way of "upload.jpg", and the error that must follow.
struct BlockedFileCase {
    const char* name;
    std::function<void(const std::string& path)> block;
    // A plain function pointer is enough because the lambdas that fill it capture nothing. The
    // text is built at run time, since it contains the path.
    std::string (*message)(const std::string& path);
};

void PrintTo(const BlockedFileCase& c, std::ostream* os) { *os << c.name; }

std::vector<BlockedFileCase> BlockedFileCases()
{
    return {
        {"FolderInTheWay", [](const std::string& path) { fs::create_directory(path); },
         [](const std::string& path) { return "Cannot create file \"" + path + "\". " + std::strerror(EISDIR) + "."; }},
        // The file opens but no byte fits: a full disk.
        {"FullDisk", [](const std::string& path) { fs::create_symlink("/dev/full", path); },
         [](const std::string& path) { return "Cannot write file \"" + path + "\". " + std::strerror(ENOSPC) + "."; }},
    };
}

class UploadFileBlockedTest : public UploadTest, public ::testing::WithParamInterface<BlockedFileCase> {};

TEST_P(UploadFileBlockedTest, SendsNothingAndKeepsUploadDisabled)
{
    const std::string path = cwd_ + "/upload.jpg";
    GetParam().block(path);
    const auto server = Serve({Server::Reply(Ok("http://a/b"))});

    const After after = ClickUpload();

    ExpectOneMessage(TMessageKind::Error, QString::fromStdString(GetParam().message(path)));
    EXPECT_EQ(server->Connections(), 0);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(after.windowOpen);
    EXPECT_FALSE(after.uploadEnabled);
    // Closing the window gives the button back.
    EXPECT_TRUE(Form1->Button2->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Blocked, UploadFileBlockedTest, ::testing::ValuesIn(BlockedFileCases()),
                         [](const ::testing::TestParamInfo<BlockedFileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UploadTest, KeyDateIsReadAfterTheBodyAcrossMidnight)
{
    const auto server = Serve({Server::Reply(Ok("badkey"))});
    const std::vector<TDateTime> moments = {{2009, 12, 31, 23, 59, 59, 999}, {2010, 1, 1, 0, 0, 0, 0}};
    size_t reads = 0;
    testsupport::Inside([&] {
        // Each reading of the clock moves it on to the next moment.
        platform::SetClockForTesting([&] { return moments[std::min(reads++, moments.size() - 1)]; });
        Form1->Button2->click();
        Form1->Close();
    });
    Form1->ShowModal();

    ASSERT_EQ(server->Connections(), 1);
    const Request request = Parse(server->Requests()[0]);
    EXPECT_EQ(request.BoundaryFromContentType(), Boundary("123109235959999"));
    EXPECT_EQ(request.line, "POST /?a=face_upload&apikey=" + ExpectedKey("20100101") + " HTTP/1.0");
    EXPECT_NE(ExpectedKey("20100101"), ExpectedKey("20091231"));
}

// What a real message box showed, and how it took its text.
struct ShownBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    Qt::TextFormat format;
    Qt::TextFormat labelFormat;
};

// Lets the real message boxes show, and records and dismisses each once it
// is up.
class RealBoxes {
public:
    RealBoxes()
    {
        platform::SetMessageHookForTesting({});
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            shown.push_back({box->icon(), box->windowTitle(), box->text(), box->textFormat(),
                             label ? label->textFormat() : Qt::AutoText});
            box->accept();
        });
        timer_.start(10);
    }
    std::vector<ShownBox> shown;

private:
    QTimer timer_;
};

// Every box shows its text as plain text, markup and all: a status line, a
// file path and a fixed message.
TEST_F(UploadTest, MessageBoxesShowTheirTextCharacterForCharacter)
{
    const std::string markup = "<b>Bold</b> <font size=7 color=red>BIG</font> <Internal>";
    const std::string folder = cwd_ + "/<b>Bold <font size=7 color=red>BIG <Internal> &amp;";
    const struct {
        const char* name;
        std::vector<Server::Script> scripts;
        bool blockUploadFile;
        QMessageBox::Icon icon;
        std::string text;
    } cases[] = {
        {"status line",
         {Server::Reply("HTTP/1.0 500 " + markup + "\r\nContent-Length: 0\r\n\r\n")},
         false,
         QMessageBox::Critical,
         "HTTP/1.0 500 " + markup + "."},
        {"file path",
         {},
         true,
         QMessageBox::Critical,
         "Cannot create file \"" + folder + "/upload.jpg\". " + std::strerror(EISDIR) + "."},
        {"fixed message",
         {Server::Reply(Ok("badkey"))},
         false,
         QMessageBox::NoIcon,
         "错误的apikey，请检查您的系统时间."},
    };
    fs::create_directory(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::current_path(c.blockUploadFile ? folder : cwd_);
        if (c.blockUploadFile) fs::create_directory(folder + "/upload.jpg");
        const auto server = Serve(c.scripts);
        RealBoxes boxes;
        ClickUpload();
        ASSERT_EQ(boxes.shown.size(), 1u);
        const ShownBox& box = boxes.shown[0];
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.caption, QString::fromUtf8("Zelvani大头贴"));
        EXPECT_EQ(box.text.toStdString(), c.text);
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_EQ(box.labelFormat, Qt::PlainText);
        Form1->Button2->setEnabled(true);
    }
}

}  // namespace
