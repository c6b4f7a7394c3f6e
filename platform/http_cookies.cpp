#include "platform/http_cookies.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

#include "platform/http_text.h"

namespace platform::http {

namespace {

// The common limits of browsers (RFC 6265, section 6.1), so that a website
// cannot make the jar, nor the Cookie line of later requests, grow without
// bound: a Set-Cookie value (name, value and attributes) longer than this is
// ignored, and the least recently set cookies go first.
constexpr size_t kMaxCookieBytes = 4096;
constexpr int kMaxCookiesPerDomain = 50;
constexpr qsizetype kMaxCookies = 3000;

}  // namespace

// Qt's jar does the domain, path, expiry and secure matching, and keeps the
// cookies in the order they were set.
class CookieJar::Jar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;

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

CookieJar::CookieJar() : jar_(std::make_unique<Jar>()) {}

CookieJar::~CookieJar() = default;

void CookieJar::Store(const QUrl& url, const std::vector<std::string>& setCookies)
{
    QList<QNetworkCookie> cookies;
    for (const std::string& value : setCookies)
        if (value.size() <= kMaxCookieBytes) cookies += QNetworkCookie::parseCookies(QByteArray::fromStdString(value));
    if (!cookies.isEmpty() && jar_->setCookiesFromUrl(cookies, url)) jar_->Evict();
}

std::string CookieJar::HeaderValue(const QUrl& url) const
{
    std::string value;
    for (const QNetworkCookie& cookie : jar_->cookiesForUrl(url)) {
        if (!value.empty()) value += "; ";
        value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly).toStdString();
    }
    return OneLine(value);
}

}  // namespace platform::http
