/*
 * Sends one form POST and turns its outcome into a value. postForm starts the request on a manager
 * that later calls share, then runs a local event loop until the reply finishes, while a timer and
 * a size check may each abort it. The outcome is judged once the loop has ended: time-out first,
 * then size, then transfer errors. charsetOf reads the kind of content type such a reply carries.
 */
#include "platform/http.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace platform {
namespace {
QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> m;
    // The application owns the manager and deletes it; the QPointer then turns null, so a later
    // call makes a new one instead of using a dangling pointer.
    if (!m) m = new QNetworkAccessManager(QCoreApplication::instance());
    return *m;
}
}  // namespace

std::chrono::milliseconds defaultHttpTimeout() {
    bool ok = false;
    const int s = getSetting(QStringLiteral("Quenlo2011"), QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"))
                      .trimmed()
                      .toInt(&ok);
    // A setting of "45" gives 45 s; "abc", "0" or "-5" gives 60 s.
    return std::chrono::seconds(ok && s > 0 ? s : 60);
}

QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& raw : contentType.split(';')) {
        const QByteArray p = raw.trimmed();
        if (p.size() > 8 && p.left(8).toLower() == "charset=") {
            QByteArray v = p.mid(8).trimmed();
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

HttpReply postForm(const QString& url, const QByteArray& body, std::optional<std::chrono::milliseconds> timeout) {
    HttpReply out;
    QNetworkRequest req{QUrl(url, QUrl::StrictMode)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager().post(req, body);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The body is taken as it arrives, so that an oversized one is dropped
    // before it fills memory.
    QByteArray received;
    bool tooLarge = false;
    const auto take = [&] {
        if (tooLarge) return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > kMaxReplyBytes) tooLarge = true;
        else received += reply->read(kMaxReplyBytes + 1 - received.size());
        // The read asks for one byte past the limit, which is what shows an overrun: 1048576 bytes
        // pass, 1048577 do not.
        if (received.size() > kMaxReplyBytes) tooLarge = true;
        if (tooLarge) {
            received.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        reply->abort();
    });
    timer.start(timeout.value_or(defaultHttpTimeout()));
    // A reply that has already finished will not signal again, so entering the loop would only
    // wait out the timer.
    if (!reply->isFinished()) loop.exec();
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors 201-299 and 401-499 are Qt's names for HTTP error statuses: the
    // reply itself arrived whole. Any other error broke the transfer.
    const int err = reply->error();
    const bool whole = err == QNetworkReply::NoError || (err >= 201 && err < 300) || (err >= 401 && err < 500);
    // Picks up bytes that no readyRead delivered. This can still find the body too large, so it
    // runs before the outcome is chosen; an aborted reply is closed and is skipped.
    if (!tooLarge && !out.timedOut && reply->isOpen()) take();
    if (out.timedOut) {
        out.error = QStringLiteral("等待服务器应答超时");
    } else if (tooLarge) {
        out.error = QStringLiteral("服务器应答超过 %1 字节，已放弃").arg(kMaxReplyBytes);
    } else if (status.isValid() && whole) {
        out.received = true;
        out.status = status.toInt();
        out.body = received;
        out.contentType = reply->rawHeader("Content-Type");
    } else {
        out.error = reply->errorString();
    }
    reply->deleteLater();
    return out;
}

}  // namespace platform
