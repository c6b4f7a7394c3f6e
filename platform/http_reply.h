// Reading one HTTP reply from a connected socket whose request has been
// sent: the status line (after any 100 Continue), the headers, and the body
// by the first framing rule that applies (no body for 1xx/204/304, then a
// valid Content-Length, then chunks, else to the connection's end).
#pragma once

#include <QUrl>

#include "platform/streams.h"

namespace platform::http {

class CookieJar;

struct ReplyOptions {
    // Milliseconds to wait for each piece of a successful reply; 0 waits
    // without limit. The dropped body of a failing reply waits at most 2 s.
    int readTimeoutMs = 0;
    // Where the reply's cookies go (none kept when null), as set by cookieUrl.
    CookieJar* cookies = nullptr;
    QUrl cookieUrl;
};

// Writes the body of a successful reply (2xx without Location) into reply;
// a reply cut off by the connection's end or break leaves nothing there.
// Any other status raises its status line; fd stays open.
void ReadReply(int fd, const ReplyOptions& options, TStringStream& reply);

}  // namespace platform::http
