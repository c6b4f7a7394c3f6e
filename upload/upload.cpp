#include "upload/upload.h"

#include <cctype>
#include <exception>
#include <memory>

#include <QString>

#include "platform/controls.h"
#include "platform/default_handler.h"
#include "platform/http.h"
#include "platform/shell.h"
#include "platform/streams.h"
#include "settings.h"
#include "upload/QelMultiPartFormData.h"
#include "upload/md5.h"

namespace upload {

std::string DayKey(const platform::TDateTime& today)
{
    return Md5HexText(Md5OfText(std::string(settings::UploadSalt) + platform::FormatDateTime("yyyymmdd", today)));
}

static std::string& HostForTesting()
{
    static std::string host;
    return host;
}

std::string UploadHost() { return HostForTesting().empty() ? settings::UploadHost : HostForTesting(); }

void SetUploadHostForTesting(const std::string& host) { HostForTesting() = host; }

bool IsWebAddress(std::string_view reply)
{
    auto startsWithNoCase = [reply](std::string_view prefix) {
        if (reply.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(reply[i])) != prefix[i]) return false;
        return true;
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}

void UploadPhoto(TUploadWindow& window)
{
    window.SetUploadEnabled(false);
    window.Photo->SaveToFile("upload.jpg");

    auto body = std::make_unique<TQelMultiPartFormDataStream>();
    auto reply = std::make_unique<platform::TStringStream>();
    std::exception_ptr failure;
    try {
        window.Http->Request.ContentType = body->ContentTypeValue;
        body->AppendFileSectionFromPath("f", "upload.jpg", "image/jpeg");
        body->CloseBody();
        // Taken after the body is built: the boundary and the key may straddle midnight.
        std::string key = DayKey(platform::Now());
        std::string address = "http://" + UploadHost() + "/?a=face_upload&apikey=" + key;
        window.Http->Post(address, *body, *reply);
    } catch (...) {
        failure = std::current_exception();
    }

    body.reset();
    // The reply is looked at where it lies: it may be large.
    const std::string_view text = reply->View();
    if (text == "badkey") {
        platform::ShowMessage(QString::fromUtf8("错误的apikey，请检查您的系统时间."));
        reply.reset();
        window.SetUploadEnabled(true);
    } else if (text == "wrong") {
        platform::ShowMessage(QString::fromUtf8("服务器忙，请稍后再试."));
        reply.reset();
        window.SetUploadEnabled(true);
    } else {
        if (IsWebAddress(text)) platform::OpenWebAddress(window.Owner, text);
        reply.reset();
        window.Close();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace upload
