#include "common/http_post.h"

#include "platform/http.h"
#include "platform/msgbox.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>

namespace Module1 {
namespace {
// Callers with a request running. QPointer: a caller deleted during its wait
// drops out by itself and is never dereferenced.
QList<QPointer<QObject>>& running() {
    static QList<QPointer<QObject>> r;
    return r;
}

bool isRunning(QObject* caller) {
    for (const auto& p : running())
        if (p && p.data() == caller) return true;
    return false;
}

QVariant failed(const QString& description) {
    platform::msgBox(description);
    return QString();
}

// Text of a reply by its declared charset, UTF-8 when it names none.
std::optional<QString> decodeDeclared(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset = platform::charsetOf(contentType);
    if (charset.isEmpty()) charset = "UTF-8";
    QStringDecoder dec(charset.constData());
    if (!dec.isValid()) return std::nullopt;
    return QString(dec.decode(body));
}
}  // namespace

QString logExcerpt(const QString& reply) {
    if (reply.size() <= kLogExcerptChars) return reply;
    return reply.left(kLogExcerptChars) + QStringLiteral("……（共 %1 字符）").arg(reply.size());
}

QString BytesToBstr(const QByteArray& bytes, bool* ok) {
    // Walk the bytes as the lead/trail rule reads them, so that a sequence
    // cut in the middle of a character is caught rather than guessed at.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            if (i + 1 >= bytes.size()) {
                if (ok) *ok = false;
                return QString();
            }
            ++i;
        }
    }
    if (ok) *ok = true;
    QStringDecoder dec("GBK");
    return QString(dec.decode(bytes));
}

namespace {
// Posts for `caller`. When no reply came, nothing, with the reason in `why`.
std::optional<platform::HttpReply> post(QObject* caller, const QString& url, const QString& body,
                                        std::optional<std::chrono::milliseconds> timeout, QString& why) {
    if (caller && isRunning(caller)) {
        why = QStringLiteral("上一个请求尚未完成，请稍候再试");
        return std::nullopt;
    }
    QPointer<QObject> entry(caller);
    if (caller) running().append(entry);
    platform::HttpReply reply = platform::postForm(url, body.toUtf8(), timeout);
    // Drop this caller's entry (and any left by callers deleted meanwhile).
    running().removeIf([&](const QPointer<QObject>& p) { return !p || p == entry; });
    if (!reply.received) {
        why = reply.error;
        return std::nullopt;
    }
    return reply;
}

// Form 1 of a reply; nothing when its charset is unknown, with the reason in
// `why`.
std::optional<QString> replyText(const platform::HttpReply& reply, QString& why) {
    const auto text = decodeDeclared(reply.body, reply.contentType);
    if (!text)
        why = QStringLiteral("无法识别应答的字符集：%1").arg(QString::fromLatin1(platform::charsetOf(reply.contentType)));
    return text;
}
}  // namespace

QString withReason(const QString& message, const QString& failure) {
    if (failure.isEmpty()) return message;
    return message + QStringLiteral("\n原因：") + failure;
}

TextReply HttpPostText(QObject* caller, const QString& url, const QString& body,
                       std::optional<std::chrono::milliseconds> timeout) {
    TextReply out;
    const std::optional<platform::HttpReply> reply = post(caller, url, body, timeout, out.failure);
    if (!reply) return out;
    const std::optional<QString> text = replyText(*reply, out.failure);
    if (!text) return out;
    out.status = reply->status;
    out.text = *text;
    out.contentType = reply->contentType;
    return out;
}

QVariant HttpPost(QObject* caller, const QString& url, const QString& body, int replyForm,
                  std::optional<std::chrono::milliseconds> timeout) {
    QString why;
    const std::optional<platform::HttpReply> reply = post(caller, url, body, timeout, why);
    if (!reply) return failed(why);
    switch (replyForm) {
    case ReplyText: {
        const std::optional<QString> text = replyText(*reply, why);
        if (!text) return failed(why);
        return *text;
    }
    case ReplyBytes: return reply->body;
    case ReplyGbkText: {
        bool ok = false;
        const QString text = BytesToBstr(reply->body, &ok);
        if (!ok) return failed(QStringLiteral("应答内容不是完整的 GBK 文本"));
        return text;
    }
    default: return QString();
    }
}

}  // namespace Module1
