/*
 * Runs HttpPost against local test servers and checks the result for each reply form, for failed
 * requests and for requests that overlap. A call blocks its caller but keeps the event loop
 * running, which is how a timer can send another request or delete the window in the middle of a
 * wait. Failures show a box and return the empty text, so a test announces each box before the
 * call that raises it. The log excerpt and the GBK decoding are checked directly.
 */
#include <QPointer>
#include <memory>
#include <QStringEncoder>
#include <QTimer>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include "common/http_post.h"
#include "receipts/einvoice.h"
#include "support/harness.h"
#include "support/http_server.h"

using namespace std::chrono_literals;

namespace {
// Gives the bytes a GBK server would send, two for each Chinese character: "中文" becomes four
// bytes. The tests that cut a reply short count on this.
QByteArray gbk(const QString& s) {
    QStringEncoder enc("GBK");
    return enc.encode(s);
}
}  // namespace

TEST(HttpPost, RepliesAreDecodedByTheirFormWhateverTheStatus) {
    testsupport::HttpServer server;
    QObject window;
    const QString url = server.url(QStringLiteral("/ticket"));

    // Form 1: the declared charset, UTF-8 when none is declared.
    server.setReply(200, gbk(QStringLiteral("开票成功")), "text/plain; charset=GBK");
    EXPECT_EQ(Module1::HttpPost(&window, url, QStringLiteral("pjbh=票001"), 1).toString(), QStringLiteral("开票成功"));
    // The request body goes out as UTF-8 even though its reply is declared as GBK.
    EXPECT_EQ(server.requests().last().body, QStringLiteral("pjbh=票001").toUtf8());
    // An error status is not a failure of the call: the body is returned like that of a 200 reply,
    // and no box is expected.
    server.setReply(500, QStringLiteral("错误 100").toUtf8(), "text/html");
    EXPECT_EQ(Module1::HttpPost(&window, url, QString(), 1).toString(), QStringLiteral("错误 100"));
    EXPECT_EQ(server.requests().last().headers.value("content-length"), "0");

    // Form 3: GBK whatever the reply declares; form 2: the bytes unchanged.
    server.setReply(200, gbk(QStringLiteral("中文")), "text/plain; charset=utf-8");
    EXPECT_EQ(Module1::HttpPost(&window, url, QString(), 3).toString(), QStringLiteral("中文"));
    // The server repeats the reply set last, so forms 3 and 2 are given the same bytes.
    const QVariant bytes = Module1::HttpPost(&window, url, QString(), 2);
    EXPECT_EQ(bytes.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(bytes.toByteArray(), gbk(QStringLiteral("中文")));

    // Any other form: sent and waited for, the empty text back.
    const auto before = server.requests().size();
    EXPECT_EQ(Module1::HttpPost(&window, url, QStringLiteral("a=1"), 9).toString(), QString());
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST(HttpPost, FailuresShowTheirDescriptionAndGiveTheEmptyText) {
    testsupport::HttpServer server;
    QObject window;
    testsupport::Boxes boxes;

    server.neverAnswer();
    // The box appears inside the call, so it has to be announced first. The short limit passed
    // below keeps the wait for a silent server to 300 ms.
    boxes.expect(QStringLiteral("超时"));
    EXPECT_EQ(Module1::HttpPost(&window, server.url(), QString(), 1, 300ms).toString(), QString());

    // A GBK reply cut after a lead byte is not text.
    server.setReply(200, gbk(QStringLiteral("中文")).left(3), "");
    boxes.expect(QStringLiteral("GBK"));
    EXPECT_EQ(Module1::HttpPost(&window, server.url(), QString(), 3).toString(), QString());

    // An oversized reply is refused, not handed on to be stored.
    server.setReply(200, QByteArray(2 * 1024 * 1024, '1'), "text/plain");
    boxes.expect(QStringLiteral("服务器应答超过"));
    EXPECT_EQ(Module1::HttpPost(&window, server.url(), QString(), 1).toString(), QString());

    server.setReply(200, "x", "text/plain; charset=no-such-charset");
    boxes.expect(QStringLiteral("no-such-charset"));
    EXPECT_EQ(Module1::HttpPost(&window, server.url(), QString(), 1).toString(), QString());

    // The wording of a refused connection is not fixed here; the loop below asks that the box has
    // some text and the program's title.
    boxes.expect(QString());
    EXPECT_EQ(Module1::HttpPost(&window, QStringLiteral("http://127.0.0.1:1/"), QString(), 1, 5s).toString(),
              QString());
    for (const auto& b : boxes.shown()) {
        EXPECT_EQ(b.title, platform::programTitle());
        EXPECT_FALSE(b.text.isEmpty());
    }
}

TEST(HttpPost, ASecondRequestFromTheSameWindowIsRefusedWhileTheFirstRuns) {
    testsupport::HttpServer slow, quick;
    slow.neverAnswer();
    quick.setReply(200, "ok");
    QObject window, otherWindow;
    testsupport::Boxes boxes;
    // The refusal comes first, about 50 ms into the wait, and the timeout of the outer call
    // follows at 600 ms.
    boxes.expect(QStringLiteral("上一个请求尚未完成")).expect(QStringLiteral("超时"));

    QVariant second, other;
    // Fires while the call below is still waiting, so both inner calls run nested in it. The
    // variables captured by reference outlive that wait.
    QTimer::singleShot(50, [&] {
        second = Module1::HttpPost(&window, quick.url(), QString(), 1);
        other = Module1::HttpPost(&otherWindow, quick.url(), QString(), 1);
    });
    EXPECT_EQ(Module1::HttpPost(&window, slow.url(), QString(), 1, 600ms).toString(), QString());
    EXPECT_EQ(second.toString(), QString());
    EXPECT_EQ(other.toString(), QStringLiteral("ok"));  // another window is not held up
    // One request, from the other window: the refused call was turned away before anything was
    // sent.
    EXPECT_EQ(quick.requests().size(), 1);

    // Once the first has ended the window may ask again.
    EXPECT_EQ(Module1::HttpPost(&window, quick.url(), QString(), 1).toString(), QStringLiteral("ok"));
}

TEST(HttpPost, AWindowClosedDuringTheWaitIsLeftAlone) {
    testsupport::HttpServer server;
    server.setHandler([](const testsupport::HttpServer::Request&) {
        return testsupport::HttpServer::Reply{200, "done", "text/plain"};
    });
    testsupport::HttpServer slow;
    slow.neverAnswer();
    auto* window = new QObject;
    // Becomes null when the window is deleted, which shows below that the deletion really took
    // place during the wait.
    QPointer<QObject> alive(window);
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("超时"));
    // The window goes while HttpPost still has its pointer, so HttpPost must not use that pointer
    // once the wait is over.
    QTimer::singleShot(50, [&] { delete window; });
    EXPECT_EQ(Module1::HttpPost(window, slow.url(), QString(), 1, 300ms).toString(), QString());
    EXPECT_TRUE(alive.isNull());

    // A new window, even one at the same address, is not taken for the old one.
    auto next = std::make_unique<QObject>();
    EXPECT_EQ(Module1::HttpPost(next.get(), server.url(), QString(), 1).toString(), QStringLiteral("done"));
}

TEST(HttpPost, LogsKeepABoundedExcerptOfAReply) {
    EXPECT_EQ(Module1::logExcerpt(QStringLiteral("失败 100")), QStringLiteral("失败 100"));
    // The boundary case: a reply of exactly the limit is kept whole, with no note added.
    const QString exact(Module1::kLogExcerptChars, u'a');
    EXPECT_EQ(Module1::logExcerpt(exact), exact);
    // The two letters show which part is kept: the excerpt has to start with the full run of b.
    // The 40 extra characters allowed below leave room for a note giving the original length.
    const QString longReply = QString(Module1::kLogExcerptChars, u'b') + QString(500000, u'c');
    const QString cut = Module1::logExcerpt(longReply);
    EXPECT_TRUE(cut.startsWith(QString(Module1::kLogExcerptChars, u'b')));
    EXPECT_LT(cut.size(), Module1::kLogExcerptChars + 40);
    EXPECT_TRUE(cut.contains(QString::number(longReply.size()))) << cut.right(40).toStdString();

    // The receipt window's failure log file keeps the excerpt.
    const QString file = receipts::einvoice::writeFailureLog(QStringLiteral("获取PC小票失败"), longReply,
                                                             QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    // The file size is in bytes and the limit in characters; the factor leaves room for what the
    // log adds around the excerpt.
    EXPECT_LT(QFileInfo(file).size(), 3 * Module1::kLogExcerptChars);
    QFile::remove(file);
}

TEST(BytesToBstr, GbkBytesBecomeText) {
    bool ok = false;
    EXPECT_EQ(Module1::BytesToBstr(gbk(QStringLiteral("中文")), &ok), QStringLiteral("中文"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Module1::BytesToBstr(gbk(QStringLiteral("A1中b")), &ok), QStringLiteral("A1中b"));
    // Empty input and a failed decoding both return the empty text, so ok is what tells them
    // apart.
    EXPECT_EQ(Module1::BytesToBstr(QByteArray(), &ok), QString());
    EXPECT_TRUE(ok);
    // Dropping the last byte splits "中". The whole result is given up, including the readable
    // "ab".
    EXPECT_EQ(Module1::BytesToBstr(gbk(QStringLiteral("ab中")).chopped(1), &ok), QString());
    EXPECT_FALSE(ok);
}
