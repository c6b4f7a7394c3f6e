// The parts of an "http://host[:port]/target" address that a request needs.
#pragma once

#include <string>

class QUrl;

namespace platform::http {

struct ParsedUrl {
    std::string host;        // as given, without brackets, for the lookup
    std::string hostHeader;  // as given, plus ":port" unless it is 80
    int port = 80;
    std::string target;  // path and query, exactly as given
};

// Raises "Invalid URL: <url>" for anything but a plain http address.
ParsedUrl ParseUrl(const std::string& url);

// The address the cookies of a request to url are matched against.
QUrl CookieUrl(const ParsedUrl& url);

}  // namespace platform::http
