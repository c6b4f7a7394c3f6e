// The HTTP client's cookies, kept in memory: those that replies set, and the
// Cookie line of later requests that they match.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QUrl;

namespace platform::http {

class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Keeps the cookies of a reply from url, given as its Set-Cookie values.
    void Store(const QUrl& url, const std::vector<std::string>& setCookies);
    // The Cookie header's value for a request to url; empty when none match.
    std::string HeaderValue(const QUrl& url) const;

private:
    class Jar;
    std::unique_ptr<Jar> jar_;
};

}  // namespace platform::http
