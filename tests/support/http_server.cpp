/*
 * Accepts connections on the loopback address, gathers each socket's bytes until a whole request
 * is there, records it and answers it through the current handler. Each arrival of data runs
 * Impl::read on that socket's own buffer, so a request split over several packets is picked up
 * where it stopped. Everything runs on Qt signals, so a test has to let the event loop run before
 * a request is read or answered. setReply, setHandler and neverAnswer only change shared settings
 * that the next complete request meets.
 */
#include "support/http_server.h"

#include <QHostAddress>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

struct HttpServer::Impl {
    QTcpServer server;
    QList<Request> requests;
    std::function<Reply(const Request&)> handler = [](const Request&) { return Reply{}; };
    bool silent = false;
    QHash<QTcpSocket*, QByteArray> buffers;

    void read(QTcpSocket* s) {
        // Bytes wait here between calls, so both early returns below lose nothing: the next
        // arrival parses the request again from its start.
        QByteArray& buf = buffers[s];
        buf += s->readAll();
        for (;;) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) return;
            Request r;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Splitting at '\n' leaves a '\r' on each line, which trimmed() takes off. A line
                // without a name before its colon is skipped, and a repeated header keeps its last
                // value.
                if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = r.headers.value("content-length", "0").toLongLong();
            // With the blank line found at 50 and a Content-Length of 10, 50 + 4 + 10 = 64 bytes
            // must be there before the request counts. A missing or unreadable length is taken as
            // 0.
            if (buf.size() < end + 4 + length) return;
            r.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            // Kept before the handler runs, so a handler that looks at requests() finds its own
            // request last.
            requests.append(r);
            // The connection stays open and the loop goes on to a further request in the same
            // buffer. A later setReply does not answer the ones passed over here.
            if (silent) continue;
            const Reply reply = handler(r);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
            if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
            for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += reply.body;
            s->write(out);
            s->disconnectFromHost();
            return;
        }
    }
};

HttpServer::HttpServer() : d(std::make_unique<Impl>()) {
    d->server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [this] {
        while (QTcpSocket* s = d->server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { d->read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                d->buffers.remove(s);
                s->deleteLater();
            });
        }
    });
}

HttpServer::~HttpServer() {
    // Sockets still open would report their disconnection into a half-destroyed
    // server; cut them loose first.
    d->server.close();
    // Pending connections are children of the server, which is how they are found. The list is a
    // copy, so deleting a socket while walking it does no harm.
    for (QTcpSocket* s : d->server.findChildren<QTcpSocket*>()) {
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        s->abort();
        delete s;
    }
}

QString HttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->server.serverPort()).arg(path);
}

void HttpServer::setReply(int status, const QByteArray& body, const QByteArray& contentType) {
    d->silent = false;
    // Captures copies, because the reply is made long after the caller's arguments may have gone.
    d->handler = [=](const Request&) { return Reply{status, body, contentType}; };
}

void HttpServer::setHandler(std::function<Reply(const Request&)> handler) {
    d->silent = false;
    d->handler = std::move(handler);
}

void HttpServer::neverAnswer() { d->silent = true; }

const QList<HttpServer::Request>& HttpServer::requests() const { return d->requests; }

}  // namespace testsupport
