/*
 * Posts forms with platform::postForm to test servers and checks what comes back: status, body and
 * content type for a reply, an error text and the timedOut flag for a failure.
 * testsupport::HttpServer gives scripted replies and keeps the requests it got, so a test can
 * check both ends of an exchange; a bare QTcpServer plays the one case that streams without a
 * length. That server's slots run in the test's own thread, so it can answer only because postForm
 * lets events run while it waits. The timeout and charset helpers are checked without a server.
 */
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/http.h"
#include "platform/settings.h"
#include "support/http_server.h"
#include "support/wait_margin.h"

using namespace std::chrono_literals;

namespace {
// An address on which nothing listens.
QString closedPortUrl() {
    QTcpServer s;
    // Port 0 lets the system pick a free port. The number is read before close(), since
    // serverPort() returns 0 once the server no longer listens.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}
}  // namespace

TEST(Http, PostSendsTheFormAndReturnsTheReplyOfAnyStatus) {
    testsupport::HttpServer server;
    server.setReply(200, "100", "text/plain; charset=GBK");
    const auto ok = platform::postForm(server.url(QStringLiteral("/api/ticket")), "pjbh=A001");
    EXPECT_TRUE(ok.received);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "100");
    EXPECT_EQ(ok.contentType, "text/plain; charset=GBK");
    ASSERT_EQ(server.requests().size(), 1);
    const auto& r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/ticket");
    EXPECT_EQ(r.headers.value("content-type"), "application/x-www-form-urlencoded");
    // The length counts the bytes of the form: "pjbh=A001" is 4 + 1 + 4 = 9.
    EXPECT_EQ(r.headers.value("content-length"), "9");
    EXPECT_EQ(r.body, "pjbh=A001");

    // An error page is a reply like any other.
    server.setReply(500, "error 100", "");
    const auto page = platform::postForm(server.url(), QByteArray());
    EXPECT_TRUE(page.received);
    EXPECT_EQ(page.status, 500);
    EXPECT_EQ(page.body, "error 100");
    EXPECT_TRUE(page.contentType.isEmpty());
    EXPECT_EQ(server.requests().last().headers.value("content-length"), "0");
}

TEST(Http, AReplyOverTheCapIsAFailureWhetherOrNotItsLengthIsDeclared) {
    testsupport::HttpServer server;
    // The cap itself is still allowed: kMaxReplyBytes bytes arrive whole, while one byte more
    // makes the entire reply a failure with an empty body rather than a shortened one.
    server.setReply(200, QByteArray(platform::kMaxReplyBytes, 'x'));
    const auto atCap = platform::postForm(server.url(), "a=1", 10s);
    EXPECT_TRUE(atCap.received);
    EXPECT_EQ(atCap.body.size(), platform::kMaxReplyBytes);

    server.setReply(200, QByteArray(platform::kMaxReplyBytes + 1, 'x'));
    const auto over = platform::postForm(server.url(), "a=1", 10s);
    EXPECT_FALSE(over.received);
    EXPECT_TRUE(over.body.isEmpty());
    EXPECT_FALSE(over.error.isEmpty());

    // A server that names no length and streams 32 MB: cut off early.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost, 0));
    qint64 sent = 0;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = raw.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            socket->readAll();
            // The request may arrive in several pieces, each raising readyRead; once sent is above
            // 0 the reply has begun, and its header must not be written again.
            if (sent > 0) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            const QByteArray chunk(64 * 1024, 'y');
            // Fills the socket's buffer up to about 1 MB and returns, so that events can run;
            // bytesWritten calls it again as data drains. The first call queues 16 chunks of 64
            // KB. The socket pointer and chunk are copied in because the lambda outlives this
            // slot.
            const auto more = [&, socket, chunk] {
                while (sent < 32 * 1024 * 1024 && socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < 1024 * 1024) {
                    socket->write(chunk);
                    sent += chunk.size();
                }
                if (sent >= 32 * 1024 * 1024) socket->disconnectFromHost();
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        });
    });
    const auto streamed = platform::postForm(QStringLiteral("http://127.0.0.1:%1/").arg(raw.serverPort()), "a=1", 20s);
    EXPECT_FALSE(streamed.received);
    EXPECT_FALSE(streamed.timedOut);
    EXPECT_TRUE(streamed.body.isEmpty());
    // sent counts bytes handed to the socket, including those still in buffers, so it may pass the
    // cap; staying under half of the 32 MB shows that the transfer was cut off.
    EXPECT_LT(sent, 16 * 1024 * 1024);
}

TEST(Http, ARedirectIsNotFollowed) {
    // A redirect would carry the form to whatever host the reply names; it
    // comes back as the redirect reply itself, and the other host hears
    // nothing.
    testsupport::HttpServer elsewhere, service;
    elsewhere.setReply(200, "{\"code\":\"100\"}");
    for (int status : {301, 302, 303, 307, 308}) {
        service.setHandler([&](const testsupport::HttpServer::Request&) {
            testsupport::HttpServer::Reply r;
            r.status = status;
            r.headers = {{"Location", elsewhere.url(QStringLiteral("/invoice")).toUtf8()}};
            return r;
        });
        const auto r = platform::postForm(service.url(), "pjbh=T1", 5s);
        EXPECT_EQ(r.status, status);
        EXPECT_TRUE(elsewhere.requests().isEmpty()) << status;
    }
}

TEST(Http, NoConnectionAndBadAddressesAreFailures) {
    for (const QString& url : {closedPortUrl(), QStringLiteral("not an address"), QString()}) {
        const auto r = platform::postForm(url, "a=1", 5s);
        EXPECT_FALSE(r.received) << url.toStdString();
        EXPECT_FALSE(r.timedOut) << url.toStdString();
        EXPECT_FALSE(r.error.isEmpty()) << url.toStdString();
    }
}

TEST(Http, AServerThatNeverAnswersTimesOutWhileEventsKeepRunning) {
    testsupport::HttpServer server;
    server.neverAnswer();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    // A bound large enough that ten times it lies far beyond it and the
    // load margin: a wait much longer than it was given fails here.
    const auto bound = testsupport::kMeasurableBound;
    QElapsedTimer clock;
    clock.start();
    const auto r = platform::postForm(server.url(), "x=1", bound);
    EXPECT_FALSE(r.received);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_GE(clock.elapsed(), bound.count() * 9 / 10);  // a coarse timer may fire 5% early
    EXPECT_LT(clock.elapsed(), (bound + testsupport::kLoadMargin).count()) << "the wait outlasted its bound";
    EXPECT_GE(ticks, 5);  // the window's timers ran during the wait
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(Http, DefaultTimeoutComesFromTheSetting) {
    // Values are saved, so they outlast the call: the test clears the setting first and last.
    // Empty, zero and non-numeric values all give 60 seconds.
    const auto set = [](const QString& v) {
        platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"), v);
    };
    set(QString());
    EXPECT_EQ(platform::defaultHttpTimeout(), 60s);
    set(QStringLiteral("15"));
    EXPECT_EQ(platform::defaultHttpTimeout(), 15s);
    set(QStringLiteral("0"));
    EXPECT_EQ(platform::defaultHttpTimeout(), 60s);
    set(QStringLiteral("abc"));
    EXPECT_EQ(platform::defaultHttpTimeout(), 60s);
    set(QString());
}

TEST(Http, CharsetOfContentType) {
    // The parameter name matches in either case, quotes are dropped, a later parameter such as q=1
    // is cut off, and the value keeps its own case; no charset gives an empty result.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"text/plain; charset=GBK", "GBK"},
        {"text/html;charset=\"utf-8\"", "utf-8"},
        {"application/json; Charset=gb2312; q=1", "gb2312"},
        {"text/plain", ""},
        {"", ""},
    };
    for (const auto& [ct, cs] : cases) EXPECT_EQ(platform::charsetOf(ct), cs) << ct.toStdString();
}
