#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: answers every request with a
// canned reply (or a reply made by a handler), or never answers at all.
// Requests are kept for the test to read.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace testsupport {

class HttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";  // empty: no Content-Type header
        QList<QPair<QByteArray, QByteArray>> headers;          // further headers, e.g. Location
    };

    HttpServer();  // listens on a free port of 127.0.0.1
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path = QStringLiteral("/")) const;

    // Every request gets this reply (the default: 200 with an empty body).
    void setReply(int status, const QByteArray& body, const QByteArray& contentType = "text/plain; charset=utf-8");
    // Every request gets the reply the handler makes.
    void setHandler(std::function<Reply(const Request&)> handler);
    // Requests are read and kept, and never answered.
    void neverAnswer();

    const QList<Request>& requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace testsupport
