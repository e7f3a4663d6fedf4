#pragma once
// The system's one HTTP operation: a form-encoded POST whose reply comes back
// as text or bytes, and the GBK decoding of a reply.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <chrono>
#include <optional>

class QObject;

namespace Module1 {

// Reply forms.
enum : int { ReplyText = 1, ReplyBytes = 2, ReplyGbkText = 3 };

// POSTs `body` (sent as UTF-8, exactly as the caller built it) to `url` and
// waits for the reply while window events keep running, at most `timeout`
// (default: the HTTP time-out setting). The result by `replyForm`:
//   1  the reply as text, decoded by the charset it declares (UTF-8 if none);
//   2  the reply bytes (a QByteArray);
//   3  the reply decoded from GBK;
//   any other number: the empty text.
// The HTTP status is not looked at. A failure (no connection, a bad address,
// a time-out, a reply that cannot be decoded) shows a plain box with its
// description and gives the empty text.
//
// `caller` is the window that asks. While its request runs, another request
// from the same caller is refused like a failed one. A caller may be closed
// and deleted during the wait: hold a QPointer to it and look before touching
// it when this returns.
QVariant HttpPost(QObject* caller, const QString& url, const QString& body, int replyForm,
                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Reply form 1 together with the HTTP status and the declared content type
// it came with, for callers that judge a reply: an error page is not an
// answer of the service, whatever its text says. When no reply came (no
// connection, a time-out, an undecodable reply, a request of the caller's
// still running) nothing is shown: the status is 0, the text empty and
// `failure` says why, for the caller to tell the user in its own message.
struct TextReply {
    int status = 0;
    QString text;
    QByteArray contentType;
    QString failure;
    bool ok() const { return status >= 200 && status < 300; }
};
// A caller's failure message with the reason no reply came, when there is
// one: the user sees one box that says what failed and why.
QString withReason(const QString& message, const QString& failure);
TextReply HttpPostText(QObject* caller, const QString& url, const QString& body,
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// What a log file or log row keeps of a reply: the reply itself when it is
// no longer than kLogExcerptChars, else its start and a note of its length.
inline constexpr qsizetype kLogExcerptChars = 2000;
QString logExcerpt(const QString& reply);

// GBK bytes to text: a byte below 0x80 is one character, a byte of 0x80 or
// above leads a two-byte character. Bytes that end on a lone lead byte are
// not text: `ok` is set false and the result is empty.
QString BytesToBstr(const QByteArray& bytes, bool* ok = nullptr);

}  // namespace Module1
