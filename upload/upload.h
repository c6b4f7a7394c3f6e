// The photo window's Upload action: the photo goes to the sticker website as
// one multipart POST carrying the day's key, and the reply is acted on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

class QWidget;

namespace platform {
class TPicture;
class TIdHTTP;
}  // namespace platform

namespace upload {

// What the action uses of the photo window.
struct TUploadWindow {
    platform::TPicture* Photo = nullptr;         // written to "upload.jpg"
    std::function<void(bool)> SetUploadEnabled;  // the Upload button
    platform::TIdHTTP* Http = nullptr;           // the window's HTTP client
    QWidget* Owner = nullptr;                    // owner of the opened address
    std::function<void()> Close;                 // the window's close request
};

// Runs the action; a failure leaves it after the reply has been handled.
void UploadPhoto(TUploadWindow& window);

// The day's key: lower-case hexadecimal MD5 of the salt and the date "yyyymmdd".
std::string DayKey(const platform::TDateTime& today);

// The host (optionally ":port") that uploads go to: the settings' upload host
// unless a test has set another; an empty host restores the settings' one.
std::string UploadHost();
void SetUploadHostForTesting(const std::string& host);

// True when a reply starts with "http://" or "https://" (letters in any case).
bool IsWebAddress(std::string_view reply);

}  // namespace upload
