#pragma once
// HTTP: a form-encoded POST that waits for its reply with the window events
// running, bounded by a time-out.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace platform {

struct HttpReply {
    // A reply came back. Its status is not judged here: an error page is a
    // reply like any other.
    bool received = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;  // as the reply declares it; empty when it does not
    bool timedOut = false;
    QString error;  // why no reply came
};

// The largest reply body taken: the replies this program asks for are a few
// lines, and a larger one is refused rather than held in memory and logs.
inline constexpr qint64 kMaxReplyBytes = 1024 * 1024;

// The time-out when a call names none: setting "Quenlo2011" / "HTTP" /
// "TimeoutSeconds", 60 when unset or not a positive number.
std::chrono::milliseconds defaultHttpTimeout();

// POSTs `body` to `url` with the headers Content-Type
// "application/x-www-form-urlencoded" and Content-Length, and waits for the
// reply while window events keep being handled. A redirect is not followed:
// it would carry the form to whatever host the reply names. The redirect
// itself comes back as the reply, with its 3xx status. A reply that has not
// completed within `timeout` is abandoned and reported with timedOut set; a
// body longer than kMaxReplyBytes is abandoned as soon as it is seen to be,
// and reported as a failure.
HttpReply postForm(const QString& url, const QByteArray& body,
                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The charset parameter of a Content-Type value ("text/plain; charset=GBK" ->
// "GBK"); empty when it names none.
QByteArray charsetOf(const QByteArray& contentType);

}  // namespace platform
