/*
 * Splits an http address by hand into what a request needs: the host to look up, the port, the
 * Host header and the target. ParseUrl checks as it goes and throws on the first thing it cannot
 * accept. CookieUrl joins the parsed parts again, so cookies are matched against the same host,
 * port and target that the request names.
 */
#include "platform/http_url.h"

#include <QString>
#include <QUrl>

#include "platform/errors.h"
#include "platform/http_text.h"

namespace platform::http {

namespace {

EPlatformError InvalidUrl(const std::string& url) { return EPlatformError("Invalid URL: " + url); }

}  // namespace

ParsedUrl ParseUrl(const std::string& url)
{
    // A space, CR or LF would break up the request line or the Host header, into which these parts
    // are copied unescaped.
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
        // The lookup takes the address without brackets, the header with them: "[::1]:8080" gives
        // host "::1" and Host "[::1]:8080".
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
        // At most five digits keeps stoi from overflowing; the range check then rejects 0 and
        // 65536.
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

QUrl CookieUrl(const ParsedUrl& url)
{
    return QUrl(QString::fromStdString("http://" + url.hostHeader + url.target), QUrl::TolerantMode);
}

}  // namespace platform::http
