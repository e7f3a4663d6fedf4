// The VAT invoice window driven as the user drives it, with the invoicing
// software answering through the write-back folder.
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bills/interface_folders.h"
#include "support/file_calls.h"
#include "support/lost_for_good.h"
#include "support/read_locker.h"
#include "support/stopped_child.h"
#include "db/wait.h"
#include "platform/server_wait_window.h"
#include "support/wait_margin.h"
#include "vat_window_fixture.h"

using namespace vattest;
using platform::Answer;

TEST_F(VatWindow, OpensWithTheKeptTypeAndAsksOnlyWhenAnotherIsChosen) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("01 增值税普通发票"));
    EXPECT_EQ(listed(w.Combo1), (QStringList{QStringLiteral("01 增值税普通发票"), QStringLiteral("02 电子发票"),
                                             QStringLiteral("09 打印导出")}));
    EXPECT_EQ(listed(w.Combo2), QStringList{"BK1"});
    EXPECT_EQ(w.Combo2->currentIndex(), -1);
    EXPECT_EQ(w.Text2->text(), "10.0");

    boxes.expect(QStringLiteral("您选择了02 电子发票这个票据类型，为增票的票据类型，是否要保存这个选择？"), Answer::Yes);
    choose(w.Combo1, QStringLiteral("02 电子发票"));
    EXPECT_EQ(receipts::readDefaultBillType(platform::programFolder(), {}).value_or(""), QStringLiteral("02 电子发票"));
    EXPECT_EQ(w.Combo2->count(), 0);
    boxes.expect(QStringLiteral("没有领用过 02 电子发票 票据"));
    w.Text1->setText("00000101");
    emit w.Text1->returnPressed();

    boxes.expect(QStringLiteral("您选择了01 增值税普通发票"), Answer::No);
    choose(w.Combo1, QStringLiteral("01 增值税普通发票"));
    EXPECT_EQ(receipts::readDefaultBillType(platform::programFolder(), {}).value_or(""), QStringLiteral("02 电子发票"));
    EXPECT_EQ(listed(w.Combo2), QStringList{"BK1"});
    EXPECT_TRUE(boxes.allShown());
}

// A kept type written by hand with LF line ends is the kept type. One that
// is refused as it is read (its box said why) leaves the window as one that
// matches no entry does: no type chosen and no books listed, the file as it
// was, and nothing exported; the type the user then chooses is offered to be
// kept in its place.
TEST_F(VatWindow, AKeptTypeThatIsRefusedChoosesNothingAsOneMatchingNoEntry) {
    writeGbk(inProgramFolder("ZPDYPJLX.INI"), QStringLiteral("01 增值税普通发票\n"));
    {
        testsupport::Boxes boxes;
        auto& w = open();
        EXPECT_TRUE(w.loaded());
        EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("01 增值税普通发票"));
        EXPECT_EQ(listed(w.Combo2), QStringList{"BK1"});
        EXPECT_TRUE(boxes.allShown());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const struct {
        const char* name;
        QString kept, box;
    } cases[] = {
        {"matches no entry", QStringLiteral("99 不存在\r\n"), QString()},
        {"a comma", QStringLiteral("01 增值税普通发票,1\r\n"), QStringLiteral("第1行（票据类型）中有逗号（,）或双引号")},
        {"a tab", QStringLiteral("01 增值税普通发票\t\n"), QStringLiteral("第1行（票据类型）中有换行、制表符等控制字符")},
        {"a carriage return", QStringLiteral("01 增值税普通发票\r"), QStringLiteral("第1行（票据类型）中有换行、制表符等控制字符")},
        {"empty", QString(), QStringLiteral("文件 ZPDYPJLX.INI 中没有票据类型")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString ini = inProgramFolder("ZPDYPJLX.INI");
        writeGbk(ini, c.kept);
        const QByteArray kept = [&] {
            QFile f(ini);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        testsupport::Boxes boxes;
        if (!c.box.isEmpty()) boxes.expect(c.box);
        auto& w = open();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        // A refused file's box says where the type is kept again.
        if (!c.box.isEmpty())
            EXPECT_TRUE(boxes.texts().value(0).endsWith(
                QStringLiteral("\n请在增值税发票打印窗口中重新选择票据类型，并在询问是否保存这个选择时按[是]")))
                << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(w.loaded());
        EXPECT_EQ(w.Combo1->currentIndex(), -1);
        EXPECT_EQ(w.Combo1->currentText(), QString());
        EXPECT_EQ(w.Combo2->count(), 0);
        boxes.expect(QStringLiteral("请选择票据类型"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_FALSE(QFile::exists(exportFile()));
        QFile f(ini);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == kept);
        f.close();

        boxes.expect(QStringLiteral("您选择了01 增值税普通发票这个票据类型"), Answer::Yes);
        choose(w.Combo1, QStringLiteral("01 增值税普通发票"));
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(listed(w.Combo2), QStringList{"BK1"});
        EXPECT_EQ(receipts::readDefaultBillType(platform::programFolder(), {}).value_or(""),
                  QStringLiteral("01 增值税普通发票"));
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VatWindow, AutomaticExportLocatesTheRepliedInvoiceVoidsTheSkippedAndHandsTheKeyBack) {
    keepType(QStringLiteral("01 增值税普通发票"));
    bills::saveCodeVersion(platform::programFolder(), "33.0");
    QFile stale(replyFile(QStringLiteral("old.TXT")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    auto& receipt = platform::form<frm合同收款>();
    testsupport::Boxes boxes;
    auto& w = open();
    EXPECT_EQ(w.Text2->text(), "33.0");
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    {
        InvoicingSoftware software(exportFile(), replyFile(), QStringLiteral("开票结果：成功：1，0，00000103"));
        w.Command1->click();
    }
    ASSERT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    // A ".TXT" that was there before the export is nobody's reply to it,
    // and not the exchange's to take.
    EXPECT_TRUE(QFile::exists(replyFile(QStringLiteral("old.TXT"))));
    EXPECT_EQ(w.Label1[3]->text(),
              QStringLiteral("自动导入，导入文件：") + QDir::toNativeSeparators(exportFile()));
    QFile xml(exportFile());
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray doc = xml.readAll();
    EXPECT_TRUE(doc.contains("<Djh>88800000001</Djh>\r\n"));
    EXPECT_TRUE(doc.contains("<Spbmbbh>33.0</Spbmbbh>\r\n"));
    EXPECT_TRUE(doc.contains("<Spbm>SK01</Spbm>\r\n"));
    EXPECT_EQ(w.Text1->text(), "00000103");
    EXPECT_EQ(listed(w.Combo2), QStringList{"BK1"});
    EXPECT_EQ(w.Combo2->currentText(), "BK1");
    EXPECT_EQ(listed(w.List1), (QStringList{"00000101", "00000102"}));
    EXPECT_EQ(w.invoiceId, QString::number(billId("BK1", "00000103")));
    EXPECT_TRUE(w.Command4->isEnabled());
    EXPECT_TRUE(w.Command2->isEnabled());
    EXPECT_FALSE(w.Picture1->isHidden());

    w.List1->selectAll();
    boxes.expect(QStringLiteral("作废处理完成"));
    w.Command4->click();
    EXPECT_TRUE(listed(w.List1).isEmpty());
    EXPECT_FALSE(w.Command4->isEnabled());
    db::Query voided(QStringLiteral("SELECT 票据编号, 作废原因, 作废人 FROM 票据 WHERE 作废日期 IS NOT NULL ORDER BY 票据编号"));
    voided.exec();
    QStringList rows;
    while (voided.next()) rows << voided.text(0) + u' ' + voided.text(1) + u' ' + voided.text(2);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("00000101 打印错误 E1"), QStringLiteral("00000102 打印错误 E1")}));

    w.Command2->click();
    EXPECT_EQ(frm合同收款::tagOf(receipt.Command16), QStringLiteral("BK1,00000103,%1").arg(billId("BK1", "00000103")));
    EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 2);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, NoReplyInTimeLetsTheUserExportAgainUnderTheNextNumber) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    w.replyWait = std::chrono::milliseconds(100);
    boxes.expect(QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\n\n是否要继续打印？"), Answer::Yes)
        .expect(QStringLiteral("是否要转成手动导出模式？"), Answer::No);
    w.Command1->click();
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_TRUE(w.Command3->isEnabled());
    EXPECT_TRUE(w.Command5->isEnabled());
    // The export the user gave up on is taken back, so that the invoicing
    // software cannot issue it when it runs again.
    EXPECT_FALSE(QFile::exists(exportFile()));

    boxes.expect(QStringLiteral("税控盘软件无反应"), Answer::No);
    w.Command1->click();
    // Its number stays its own: the second export carries the next one, and
    // is taken back too.
    EXPECT_EQ(w.documentNo, "88800000002");
    EXPECT_TRUE(QDir(folder("export")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(closed());
    EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 3);
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, TheReplyWaitShowsItselfKeepsTheProgramAnsweringAndCanBeCancelled) {
    keepType(QStringLiteral("01 增值税普通发票"));
    // Cancelled with its button, or by closing the window meanwhile.
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "button");
        testsupport::Boxes boxes;  // no question: the user chose to stop waiting
        auto& w = open();
        // Ended by the user long before its bound, however slow the machine.
        w.replyWait = testsupport::kFarBound;
        EXPECT_TRUE(w.Label2->isHidden());
        EXPECT_TRUE(w.Command9->isHidden());
        bool waitingShown = false;
        QTimer::singleShot(300, &w, [&] {
            waitingShown = !w.Label2->isHidden() && w.Label2->text().contains(QStringLiteral("等待")) &&
                           !w.Command9->isHidden() && w.Command9->isEnabled() && !w.Command1->isEnabled() &&
                           !w.Command5->isEnabled();
            if (byClosing) w.close();
            else w.Command9->click();
        });
        QElapsedTimer clock;
        clock.start();
        w.Command1->click();
        EXPECT_LT(clock.elapsed(), testsupport::kLoadMargin.count());
        EXPECT_TRUE(waitingShown);
        EXPECT_FALSE(closed());
        EXPECT_TRUE(w.Label2->isHidden());
        EXPECT_TRUE(w.Command9->isHidden());
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_TRUE(w.Command3->isEnabled());
        EXPECT_TRUE(w.Command5->isEnabled());
        EXPECT_FALSE(QFile::exists(exportFile()));  // taken back
        EXPECT_TRUE(boxes.allShown());
        platform::unloadForm<frm增值税发票打印>();
        // The number stays taken; the next round starts from the same one.
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The invoicing software may create the reply file first and fill it after:
// an empty or unfinished reply is looked at again until it reads.
TEST_F(VatWindow, AReplyWrittenInStepsIsReadOnceWhole) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QByteArray whole = QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，00000103\r\n"));
    for (const QString& first : {QString(), QStringLiteral("开票结果：成功：1，0，00000103"),
                                 QStringLiteral("开票结果：成功：1，0，000"), QStringLiteral("开票结果：成功：1，0\r\n")}) {
        SCOPED_TRACE(first.toStdString());
        QFile::remove(exportFile());
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;
        auto& w = open();
        boxes.expect(QStringLiteral("请核对票据入库单编号"));
        {
            ReplyInSteps software(exportFile(), replyFile(), QStringEncoder("GBK").encode(first), whole);
            w.Command1->click();
        }
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请核对票据入库单编号")});
        EXPECT_EQ(w.Text1->text(), "00000103");
        EXPECT_EQ(w.invoiceId, QString::number(billId("BK1", "00000103")));
        EXPECT_TRUE(w.Command2->isEnabled());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A reply that still does not read when the wait ends is refused with what
// it held, and the user locates the invoice by hand. Read then as it
// stands, a whole reply without its line end is taken.
TEST_F(VatWindow, AReplyStillUnreadableWhenTheWaitEndsIsRefusedWithWhatItHeld) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const struct {
        QString held;
        QString box;
    } cases[] = {
        {QString(), QStringLiteral("回写文件内容无法识别：（文件为空）")},
        {QStringLiteral("开票结果：成功：1，0"), QStringLiteral("回写文件内容无法识别：开票结果：成功：1，0")},
        {QStringLiteral("开票结果：成功：1，0，00000103"), QStringLiteral("请核对票据入库单编号")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.toStdString());
        QFile::remove(exportFile());
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;
        auto& w = open();
        w.replyWait = std::chrono::milliseconds(600);
        boxes.expect(c.box);
        {
            ReplyInSteps software(exportFile(), replyFile(), QStringEncoder("GBK").encode(c.held), QByteArray());
            w.Command1->click();
        }
        EXPECT_EQ(boxes.texts(), QStringList{c.box});
        EXPECT_FALSE(w.Picture1->isHidden());
        EXPECT_TRUE(w.Command3->isEnabled());
        if (c.box.startsWith(QStringLiteral("回写"))) {
            EXPECT_EQ(w.Label1[5]->text(), QStringLiteral("请手动定位票据编号"));
            EXPECT_TRUE(w.Text1->text().isEmpty());
            EXPECT_FALSE(w.Command2->isEnabled());
        } else {
            EXPECT_EQ(w.Text1->text(), "00000103");
        }
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Something other than a regular file under the reply's name, beside
// another ".TXT", is never opened: the wait ends within its bound, or at
// once on 停止等待, and the reply is refused.
TEST_F(VatWindow, AFifoNamedAsTheReplyNeitherFreezesTheWaitNorIsRead) {
    keepType(QStringLiteral("01 增值税普通发票"));
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "ran out");
        QFile::remove(exportFile());
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;
        auto& w = open();
        // Stopped by the user, the wait ends long before its bound.
        w.replyWait = stopped ? testsupport::kFarBound : std::chrono::milliseconds(1500);
        boxes.expect(QStringLiteral("不是普通文件"));
        const QByteArray fifo = QFile::encodeName(replyFile());
        QTimer software;
        software.setInterval(10);
        QObject::connect(&software, &QTimer::timeout, [&] {
            if (!QFile::exists(exportFile())) return;
            software.stop();
            ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
            writeGbk(replyFile(QStringLiteral("log.TXT")), QStringLiteral("x"));
            if (stopped) QTimer::singleShot(200, &w, [&] { w.Command9->click(); });
        });
        software.start();
        // Should the window open the FIFO after all, a writer lets it go
        // on, long after the wait's end on any machine, so that the test
        // ends. That a reader was there to let go is the fault.
        std::atomic<bool> done{false};
        std::atomic<bool> rescued{false};
        const qint64 bound = 1500 + testsupport::kLoadMargin.count();
        std::thread rescue([&] {
            QElapsedTimer since;
            since.start();
            while (!done) {
                QThread::msleep(10);
                if (since.elapsed() < bound) continue;
                const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) rescued = true;
                if (fd >= 0) ::close(fd);
            }
        });
        QElapsedTimer clock;
        clock.start();
        w.Command1->click();
        const qint64 took = clock.elapsed();
        done = true;
        rescue.join();
        EXPECT_FALSE(rescued) << "the window waited on the FIFO for a writer";
        EXPECT_LT(took, bound);
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(w.Label1[5]->text(), QStringLiteral("请手动定位票据编号"));
        EXPECT_FALSE(w.Picture1->isHidden());
        QFile::remove(replyFile());
        // The next export takes a ".TXT" it finds there as no answer of its own.
        QFile::remove(replyFile(QStringLiteral("log.TXT")));
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The user stops waiting while the reply's first line is still being
// written, without its line end: it is taken once it no longer changes,
// never as far as it had come.
TEST_F(VatWindow, AReplyStillBeingWrittenWhenTheWaitIsStoppedIsTakenWhole) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    w.replyWait = std::chrono::milliseconds(5000);
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    // The invoicing software writes the number a digit at a time.
    const QString reply = replyFile();
    std::thread software([&, exported = exportFile()] {
        // The export comes when a busy machine lets the window get there;
        // the net is only there so that the test ends.
        QElapsedTimer since;
        since.start();
        while (!QFile::exists(exported) && since.elapsed() < testsupport::kFarBound.count()) QThread::msleep(10);
        QFile f(reply);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，")));
        f.flush();
        for (const char digit : QByteArray("00000103")) {
            QThread::msleep(15);
            f.write(&digit, 1);
            f.flush();
        }
    });
    // Stopped once three digits stand in the file.
    const qint64 started = QByteArray(QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，"))).size();
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (QFileInfo(reply).size() < started + 3) return;
        user.stop();
        w.Command9->click();
    });
    user.start();
    w.Command1->click();
    software.join();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请核对票据入库单编号")});
    EXPECT_EQ(w.Text1->text(), "00000103");
    EXPECT_EQ(w.invoiceId, QString::number(billId("BK1", "00000103")));
}

// A reply that says an invoice was made but whose number holds what no
// invoice number holds is refused with what it held; the user is told the
// invoice was made and locates it by hand.
TEST_F(VatWindow, AReplyWithoutAReadableNumberIsRefusedAndSaysTheInvoiceWasMade) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QByteArray made = QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，"));
    const struct {
        const char* what;
        QByteArray number;
    } cases[] = {
        {"empty", ""},
        {"bytes GBK cannot read", "0000\xff" "0103"},
        {"NUL", QByteArray("0000\0" "0103", 9)},
        {"CR inside", "0000\r0103"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(exportFile());
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;
        auto& w = open();
        w.replyWait = std::chrono::milliseconds(300);  // the reply never reads
        boxes.expect(QStringLiteral("回写文件内容无法识别：开票结果：成功：1，0，"));
        {
            ReplyInSteps software(exportFile(), replyFile(), made + c.number + "\r\n", QByteArray());
            w.Command1->click();
        }
        ASSERT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_TRUE(boxes.shown().back().text.contains(QStringLiteral("开票软件已开具发票"))) << c.what;
        EXPECT_EQ(w.Label1[5]->text(), QStringLiteral("请手动定位票据编号"));
        EXPECT_TRUE(w.Text1->text().isEmpty());
        EXPECT_FALSE(w.Command2->isEnabled());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VatWindow, AReplyWhoseNumberCannotBeLocatedLeavesAWayOut) {
    keepType(QStringLiteral("01 增值税普通发票"));
    auto& receipt = platform::form<frm合同收款>();
    frm合同收款::setTag(receipt.Command16, QString());
    testsupport::Boxes boxes;
    auto& w = open();
    boxes.expect(QStringLiteral("票据定位失败，请核对票据的编号是否正确"));
    {
        InvoicingSoftware software(exportFile(), replyFile(), QStringLiteral("开票结果：成功：1，0，00000999"));
        w.Command1->click();
    }
    ASSERT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_FALSE(w.Command2->isEnabled());
    ASSERT_TRUE(w.Command3->isEnabled());
    w.Command3->click();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(frm合同收款::tagOf(receipt.Command16).isEmpty());
}

TEST_F(VatWindow, NoReplyInTimeCanTurnIntoAManualExport) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    w.replyWait = std::chrono::milliseconds(50);
    boxes.expect(QStringLiteral("税控盘软件无反应"), Answer::Yes).expect(QStringLiteral("是否要转成手动导出模式？"), Answer::Yes);
    w.Command1->click();
    // A document of its own, under the next number.
    EXPECT_TRUE(QFile::exists(QDir(folder("manual")).filePath("88800000002.XML")));
    EXPECT_FALSE(w.Command6->isHidden());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, AReplyThatReportsFailureOffersTheExportsAgain) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    boxes.expect(QStringLiteral("批量导出失败"));
    {
        InvoicingSoftware software(exportFile(), replyFile(), QStringLiteral("开票结果：失败：0，税盘错误，"));
        w.Command1->click();
    }
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_TRUE(w.Command3->isEnabled());  // giving up stays possible
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, AnotherTxtFileLeadsToLocatingByHand) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    const QString expected = QDir::toNativeSeparators(replyFile());
    boxes.expect(QStringLiteral("未找到") + expected + QStringLiteral("文件"));
    {
        InvoicingSoftware software(exportFile(), replyFile(QStringLiteral("log.TXT")), QStringLiteral("x"));
        w.Command1->click();
    }
    EXPECT_EQ(w.Label1[5]->text(), QStringLiteral("请手动定位票据编号"));
    EXPECT_FALSE(w.Picture1->isHidden());
    EXPECT_FALSE(w.Command2->isEnabled());

    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    w.Text1->setText("00000102");
    emit w.Text1->returnPressed();
    EXPECT_EQ(listed(w.List1), QStringList{"00000101"});
    EXPECT_EQ(w.invoiceId, QString::number(billId("BK1", "00000102")));
    EXPECT_TRUE(w.Command2->isEnabled());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, RefusedExportsTouchNoFileAndKeepTheButtons) {
    // A folder file refused as it is read is mended where it is set.
    const QString setAgain =
        QStringLiteral("\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]重新设置并保存");
    struct Case {
        const char* name;
        std::function<void(VatWindow&)> prepare;
        QString message;
        QString skdh;
    };
    const QList<Case> cases{
        {"no type", [](VatWindow&) {}, QStringLiteral("请选择票据类型"), "SK01"},
        {"no folder file", [](VatWindow&) { QFile::remove(cfg()); },
         QStringLiteral("未找到“") + QDir::toNativeSeparators(cfg()) +
             QStringLiteral("”这个接口配置文件，暂时无法打印\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]进行设置"),
         "SK01"},
        {"no prefix", [](VatWindow&) { db::Query("UPDATE 设置管理处 SET 编号字 = NULL").exec(); },
         QStringLiteral("未设置导出文件编号规则，请先设置规则。暂时无法导出文件"), "SK01"},
        {"no office row", [](VatWindow&) { db::Query("DELETE FROM 设置管理处").exec(); },
         QStringLiteral("未设置导出文件编号规则"), "SK01"},
        {"no commodity code", [](VatWindow&) {},
         QStringLiteral("未设置物业服务项目的商品编号，暂时无法打印\n按取消打印后，按[开票项目设置]按钮在开票项目设置中进行设置"), ""},
        // A carriage return inside the first folder, not before a line feed,
        // is no line end: the folder is refused, never read as two.
        {"a carriage return inside a folder",
         [this](VatWindow&) {
             writeGbk(cfg(), folder("export") + u'\r' + folder("back") + QStringLiteral("\r\n") + folder("backup") +
                                 QStringLiteral("\r\n") + folder("backup") + QStringLiteral("\r\n\r\n"));
         },
         QDir::toNativeSeparators(cfg()) + QStringLiteral("”第1行（导出文件目录）中有换行、制表符等控制字符，不能使用") + setAgain,
         "SK01"},
        // Read in free-field form, a comma would end the export folder there
        // and make the write-back folder, which is emptied, a folder nobody
        // chose; a double quote would be dropped.
        {"a comma inside a folder",
         [this](VatWindow&) {
             writeGbk(cfg(), folder("a") + u',' + folder("back") + QStringLiteral("\r\n") + folder("other") +
                                 QStringLiteral("\r\n") + folder("backup") + QStringLiteral("\r\n\r\n"));
         },
         QDir::toNativeSeparators(cfg()) + QStringLiteral("”第1行（导出文件目录）中有逗号（,）或双引号（\"），不能使用") + setAgain,
         "SK01"},
        {"a double quote inside a folder",
         [this](VatWindow&) {
             writeGbk(cfg(), folder("export") + QStringLiteral("\r\n\"") + folder("back") + QStringLiteral("\"\r\n") +
                                 folder("backup") + QStringLiteral("\r\n\r\n"));
         },
         QDir::toNativeSeparators(cfg()) + QStringLiteral("”第2行（回写文件目录）中有逗号（,）或双引号（\"），不能使用") + setAgain,
         "SK01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCfg({folder("export"), folder("back"), folder("backup"), folder("manual")});
        db::Query("DELETE FROM 设置管理处").exec();
        db::Query(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 编号字, 起始编号) "
                                 "VALUES ('G1', '一号管理处', '02', 888, 1)")).exec();
        QFile::remove(inProgramFolder("ZPDYPJLX.INI"));
        if (QString::fromLatin1(c.name) != "no type") keepType(QStringLiteral("01 增值税普通发票"));
        writeGbk(replyFile(QStringLiteral("keep.TXT")), "x");
        c.prepare(*this);
        testsupport::Boxes boxes;
        auto& w = open(filled(c.skdh));
        boxes.expect(c.message);
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(QFile::exists(replyFile(QStringLiteral("keep.TXT"))));
        EXPECT_FALSE(QFile::exists(exportFile()));
        EXPECT_EQ(one("SELECT COUNT(*) FROM 设置管理处 WHERE 起始编号 <> 1").toInt(), 0);  // no number taken
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_TRUE(w.Command3->isEnabled());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(VatWindow, TwoExportsAwaitingConfirmationNeverShareANumber) {
    // One station exports and has not confirmed yet; another exports for
    // the same office meanwhile.
    keepType(QStringLiteral("01 增值税普通发票"));
    QStringList numbers;
    for (int station = 0; station < 2; ++station) {
        testsupport::Boxes boxes;
        auto& w = open();
        w.Command5->click();
        numbers << w.documentNo;
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(numbers, (QStringList{"88800000001", "88800000002"}));
    EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 3);
}

TEST_F(VatWindow, ManualExportWritesIntoTheManualFolderAndTheUserReportsTheResult) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    w.Command5->click();
    const QString manualFile = QDir(folder("manual")).filePath("88800000001.XML");
    EXPECT_TRUE(QFile::exists(manualFile));  // the folder was made
    EXPECT_FALSE(QFile::exists(exportFile()));
    EXPECT_EQ(w.Label1[3]->text(), QStringLiteral("手动导入，导入文件：") + QDir::toNativeSeparators(manualFile));
    EXPECT_EQ(w.Label1[5]->text(), QStringLiteral("请定位票据"));
    EXPECT_FALSE(w.Command6->isHidden());
    EXPECT_FALSE(w.Command7->isHidden());
    EXPECT_TRUE(w.Label1[7]->isHidden());
    EXPECT_FALSE(w.Command1->isEnabled());
    EXPECT_FALSE(w.Command2->isEnabled());

    boxes.expect(QStringLiteral("请输入票据编号"));
    w.Command6->click();
    EXPECT_TRUE(w.Command2->isEnabled());
    boxes.expect(QStringLiteral("请定位票据"));
    w.Command2->click();  // nothing located yet
    EXPECT_FALSE(closed());

    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    w.Text1->setText("00000101");
    emit w.Text1->returnPressed();
    EXPECT_TRUE(listed(w.List1).isEmpty());
    EXPECT_FALSE(w.Command4->isEnabled());
    boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::Yes);
    w.Command7->click();
    EXPECT_TRUE(w.Picture1->isHidden());
    EXPECT_TRUE(w.Command1->isEnabled());

    // A second manual export clears the manual folder of earlier exchange
    // files first (the office has issued up to 9 by now, on other
    // stations too); files of other programs stay.
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 10 WHERE GYD_DH = 'G1'"));
    writeGbk(QDir(folder("manual")).filePath("88800000009.XML"), "x");
    writeGbk(QDir(folder("manual")).filePath("other.XML"), "x");
    w.Command5->click();
    EXPECT_FALSE(QFile::exists(QDir(folder("manual")).filePath("88800000009.XML")));
    EXPECT_TRUE(QFile::exists(QDir(folder("manual")).filePath("other.XML")));
    boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::No);
    w.Command7->click();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(QFile::exists(QDir(folder("manual")).filePath("88800000010.XML")));
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, AnExportLeftUnfinishedIsTakenBackOnlyOnce) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString manualFile = QDir(folder("manual")).filePath("88800000001.XML");
    struct Case {
        const char* name;
        std::function<void(frm增值税发票打印&, testsupport::Boxes&)> leave;
        bool taken;  // the invoicing software has already taken the document
    };
    const auto closeWindow = [](frm增值税发票打印& w, testsupport::Boxes&) { w.close(); };
    const QList<Case> cases{
        {"closing the window", closeWindow, false},
        {"already imported", closeWindow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;  // nothing more to say
        auto& w = open();
        w.Command5->click();
        ASSERT_TRUE(QFile::exists(manualFile));
        if (c.taken) QFile::remove(manualFile);
        c.leave(w, boxes);
        EXPECT_TRUE(closed());
        EXPECT_FALSE(QFile::exists(manualFile));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An export started after an earlier one in the same window replaces it.
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
    testsupport::Boxes boxes;
    auto& w = open();
    boxes.expect(QStringLiteral("批量导出失败"));
    {
        InvoicingSoftware software(exportFile(), replyFile(), QStringLiteral("开票结果：失败：0，税盘错误，"));
        w.Command1->click();
    }
    ASSERT_TRUE(boxes.allShown());
    w.replyWait = std::chrono::milliseconds(50);
    boxes.expect(QStringLiteral("税控盘软件无反应"), Answer::Yes).expect(QStringLiteral("是否要转成手动导出模式？"), Answer::No);
    w.Command1->click();
    EXPECT_TRUE(QDir(folder("export")).entryList(QDir::Files).isEmpty());

    // A completed export stays where the invoicing software took it from.
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    const QString third = QDir(folder("export")).filePath("88800000003.XML");
    {
        InvoicingSoftware software(third, replyFile(QStringLiteral("88800000003_开票结果.txt")),
                                   QStringLiteral("开票结果：成功：1，0，00000101"));
        w.Command1->click();
    }
    w.Command2->click();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(QFile::exists(third));
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, ManualExportNeedsItsFolder) {
    keepType(QStringLiteral("01 增值税普通发票"));
    writeCfg({folder("export"), folder("back"), folder("backup"), ""});
    testsupport::Boxes boxes;
    auto& w = open();
    boxes.expect(QStringLiteral("您未设置手动导入目录，暂时无法进行手动导入票据信息"));
    w.Command5->click();
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_TRUE(boxes.allShown());

    // A relative folder written into the file by hand is refused by name and
    // not made under whatever folder the program was started in.
    QTemporaryDir work;
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(work.path());
    writeCfg({folder("export"), folder("back"), folder("backup"), "vat-rel/manual"});
    boxes.expect(QStringLiteral("手动导出目录必须是完整路径（以 / 开头，或以 ~/ 表示主目录）：vat-rel/manual"));
    w.Command5->click();
    QDir::setCurrent(savedCurrent);
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // A comma would have the export made into (and empty) the folder before
    // it, one the user never named.
    writeGbk(cfg(), folder("export") + QStringLiteral("\r\n") + folder("back") + QStringLiteral("\r\n") + folder("backup") +
                 QStringLiteral("\r\n") + folder("vat") + QStringLiteral(",ual\r\n"));
    QDir().mkpath(folder("vat"));
    writeGbk(QDir(folder("vat")).filePath(QStringLiteral("888.XML")), "x");
    boxes.expect(QStringLiteral("”第4行（手动导出目录）中有逗号（,）或双引号（\"），不能使用"));
    w.Command5->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_EQ(QDir(folder("vat")).entryList(QDir::Files), QStringList{QStringLiteral("888.XML")});
}

TEST_F(VatWindow, LocatingListsTheBooksInWhichTheNumberIsFree) {
    keepType(QStringLiteral("01 增值税普通发票"));
    receiptseed::book("BK2", "01", "02", "R2");
    receiptseed::bill("BK2", "00000103");
    receiptseed::book("BK3", "01", "02", "R3");
    receiptseed::bill("BK3", "00000103", {{"开票日期", QDate(2024, 1, 1)}});
    testsupport::Boxes boxes;
    auto& w = open();
    EXPECT_EQ(listed(w.Combo2), (QStringList{"BK1", "BK2", "BK3"}));
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    w.Text1->setText("00000103");
    emit w.Text1->returnPressed();
    EXPECT_EQ(listed(w.Combo2), (QStringList{"BK1", "BK2"}));
    EXPECT_EQ(w.Combo2->currentText(), "BK1");

    // A number issued everywhere: the books are listed again.
    db::Query(QStringLiteral("UPDATE 票据 SET 核销日期 = '2024-01-01' WHERE 票据编号 = '00000103'")).exec();
    boxes.expect(QStringLiteral("票据定位失败，请核对票据的编号是否正确"));
    emit w.Text1->returnPressed();
    EXPECT_EQ(listed(w.Combo2), (QStringList{"BK1", "BK2", "BK3"}));

    // A book chosen by hand in which the number is not free hands back nothing.
    w.Text1->setText("00000102");
    choose(w.Combo2, "BK2");
    EXPECT_TRUE(w.invoiceId.isEmpty());
    boxes.expect(QStringLiteral("请定位票据"));
    w.Command2->click();
    EXPECT_FALSE(closed());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(VatWindow, VoidingNeedsASelectionAndVersionNeedsAText) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Boxes boxes;
    auto& w = open();
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    w.Text1->setText("00000103");
    emit w.Text1->returnPressed();
    ASSERT_TRUE(w.Command4->isEnabled());
    boxes.expect(QStringLiteral("您没有选择任何要标志为作废的票据"));
    w.Command4->click();
    EXPECT_EQ(one("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL").toInt(), 0);
    w.Text2->setText("  ");
    boxes.expect(QStringLiteral("请输入商品编码版本号"));
    w.Command8->click();
    EXPECT_FALSE(bills::readCodeVersion(platform::programFolder()));
    w.Text2->setText("34.0");
    w.Command8->click();
    EXPECT_EQ(bills::readCodeVersion(platform::programFolder()).value_or(""), "34.0");
    EXPECT_TRUE(boxes.allShown());
}

// The skipped numbers voided, the list read after it over a session lost
// for good: the box says the void was saved, and no book stays chosen with
// the numbers or the located invoice of a list that could not be read.
TEST_F(VatWindow, AVoidWhoseListCannotBeReadIsToldSavedAndLeavesNothingLocated) {
    keepType(QStringLiteral("01 增值税普通发票"));
    auto& w = open();
    testsupport::LostForGoodAction a;
    a.reset = [&] {
        db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = NULL, 作废原因 = NULL, 作废人 = NULL"));
        w.Text1->setText("00000103");
        emit w.Text1->returnPressed();
        ASSERT_EQ(listed(w.List1), (QStringList{"00000101", "00000102"}));
    };
    a.act = [&] {
        w.List1->selectAll();
        w.Command4->click();
        if (testsupport::lostForGoodShownSavedUnread()) {
            EXPECT_EQ(w.Combo2->currentIndex(), -1);
            EXPECT_EQ(w.List1->count(), 0);
            EXPECT_TRUE(w.invoiceId.isEmpty());
            EXPECT_FALSE(w.Command4->isEnabled());
        }
    };
    a.saved = [] { return one("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL").toInt() > 0; };
    testsupport::expectTruthWhenLostForGood(a);
}

TEST_F(VatWindow, VoidsOnAStaleListAndATypedOverNumberTouchNoOtherBill) {
    keepType(QStringLiteral("01 增值税普通发票"));
    auto& receipt = platform::form<frm合同收款>();
    frm合同收款::setTag(receipt.Command16, QString());
    testsupport::Boxes boxes;
    auto& w = open();
    boxes.expect(QStringLiteral("请核对票据入库单编号"));
    w.Text1->setText("00000103");
    emit w.Text1->returnPressed();
    ASSERT_EQ(listed(w.List1), (QStringList{"00000101", "00000102"}));

    // Another station issues 00000102 after the list was built: voiding
    // both voids neither.
    db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = '2024-01-01', 付款人 = '别人' WHERE 票据编号 = '00000102'"));
    w.List1->selectAll();
    boxes.expect(QStringLiteral("所选票据中有票据已被使用或作废，未作废任何票据，请重新选择！"));
    w.Command4->click();
    EXPECT_EQ(one("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL").toInt(), 0);
    EXPECT_EQ(listed(w.List1), QStringList{"00000101"});

    // A number typed over the located one without Enter is not handed back
    // with the located row's ID.
    w.Text1->setText("00000102");
    boxes.expect(QStringLiteral("请定位票据"));
    w.Command2->click();
    EXPECT_FALSE(closed());
    EXPECT_TRUE(frm合同收款::tagOf(receipt.Command16).isEmpty());
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
}

TEST_F(VatWindow, OpenedModallyItClosesWithoutABillOnCancel) {
    auto& receipt = platform::form<frm合同收款>();
    frm合同收款::setTag(receipt.Command16, QString());
    testsupport::Modals modals;
    QString tag;
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm增值税发票打印&>(f);
        tag = w.tag;
        EXPECT_EQ(w.Label1[0]->text(), QStringLiteral("发票类型：01 增值税普通发票"));
        EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, 1), QStringLiteral("甲公司"));
        EXPECT_EQ(w.MSFlexGrid2->textMatrix(2, 0), QStringLiteral("纳税人税别号"));
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, 8), "SK01");
        EXPECT_EQ(w.MSFlexGrid1->colWidth(8), 0);
        w.Command3->click();
    });
    bills::openVatInvoice(filled());
    EXPECT_EQ(tag, QStringLiteral("前台收款"));
    EXPECT_TRUE(modals.allUsed());
    EXPECT_TRUE(closed());
    EXPECT_TRUE(frm合同收款::tagOf(receipt.Command16).isEmpty());
}

TEST_F(VatWindow, AModalRunEndedOtherwiseTakesItsExportBack) {
    keepType(QStringLiteral("01 增值税普通发票"));
    testsupport::Modals modals;
    // The modal run ends with the export written and nothing confirmed.
    modals.then([&](platform::Form& f) { dynamic_cast<frm增值税发票打印&>(f).Command5->click(); });
    bills::openVatInvoice(filled());
    EXPECT_TRUE(modals.allUsed());
    EXPECT_TRUE(closed());
    EXPECT_FALSE(QFile::exists(QDir(folder("manual")).filePath("88800000001.XML")));
}

// An export empties a folder (the write-back folder, or the manual one).
// When any folder is one that 保存 refuses (the folder either export
// empties being or holding another of the four), or the office's file was
// read with its folders moved, each export stops before it touches any file
// or number or makes a folder, naming the boxes and the folders; the backup
// folder keeps what it holds.
TEST_F(VatWindow, AnExportNeverEmptiesAnotherFolder) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString setAgain =
        QStringLiteral("\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]重新设置并保存");
    const QStringList names = bills::interfaceFolderNames();
    // The folder `emptied` is the folder `other` in `lines`.
    const auto same = [&](const QStringList& lines, int emptied, int other) {
        return QStringLiteral("%1“%3”与%2“%4”是同一个目录：导出前要把%1中%5移入其中的“旧接口文件”文件夹，"
                              "%2中的这些文件也会被移走。请为%1另选一个目录")
                   .arg(names[emptied], names[other], lines[emptied], lines[other],
                        emptied == 1 ? QStringLiteral("本管理处的开票结果文件") : QStringLiteral("本管理处的导入文件")) +
               setAgain;
    };
    // The folder `other` in `lines` is inside the folder `emptied`.
    const auto holds = [&](const QStringList& lines, int emptied, int other) {
        return QStringLiteral("%2“%4”在%1“%3”之中：导出前要把%1中%5移入其中的“旧接口文件”文件夹。"
                              "请为%1另选一个目录，不要包含其他接口目录")
                   .arg(names[emptied], names[other], lines[emptied], lines[other],
                        emptied == 1 ? QStringLiteral("本管理处的开票结果文件") : QStringLiteral("本管理处的导入文件")) +
               setAgain;
    };
    const QStringList kept{QStringLiteral("88800000001.XML"), QStringLiteral("88800000001_开票结果.TXT")};
    for (const QString& name : kept) writeGbk(QDir(folder("backup")).filePath(name), "kept");
    const QString top = QFileInfo(folder("export")).path();
    const QStringList backIsBackup{folder("export"), folder("backup"), folder("backup"), folder("manual")};
    const QStringList manualIsBackup{folder("export"), folder("back"), folder("backup"), folder("backup")};
    const QStringList manualHoldsExport{folder("manual/export"), folder("back"), folder("backup"), folder("manual")};
    const QStringList notMadeYet{folder("later"), folder("back"), folder("backup"), folder("later")};
    // A ".." over a name not made yet: the folder it would be made in. Each
    // case passes over a name of its own, which a refused export must not make.
    const QStringList passedOverIntoBack{folder("export"), folder("back"), folder("backup"), folder("notyet1/../back/sub2")};
    const QStringList passedOverIntoBackToo{folder("export"), folder("back"), folder("backup"),
                                            folder("notyet2/../back/sub2")};
    const QStringList passedOverToExport{folder("export"), folder("back"), folder("backup"), folder("notyet3/../export")};
    // A link to a folder not made yet: where its target will be made.
    QFile::link(QStringLiteral("later-back"), folder("to-later-back"));
    const QStringList linkToBackNotMadeYet{folder("export"), folder("later-back"), folder("backup"), folder("to-later-back")};
    const struct {
        const char* name;
        QByteArray cfg;
        bool manual;
        QString message;
    } cases[] = {
        {"a blank line among the folders and a fifth line",
         QStringEncoder("GBK").encode(folder("export") + "\r\n" + folder("back") + "\r\n\r\n" + folder("backup") + "\r\n" +
                                      folder("manual") + "\r\n"),
         true,
         QStringLiteral("文件“%1”第5行多余：该文件只有四行，依次为导出文件目录、回写文件目录、备份文件目录、手动导出目录，不能使用")
                 .arg(QDir::toNativeSeparators(cfg())) +
             setAgain},
        {"the manual folder is the backup folder, manual export", QStringEncoder("GBK").encode(manualIsBackup.join("\r\n") + "\r\n"),
         true, same(manualIsBackup, 3, 2)},
        {"the manual folder is the backup folder, automatic export",
         QStringEncoder("GBK").encode(manualIsBackup.join("\r\n") + "\r\n"), false, same(manualIsBackup, 3, 2)},
        {"the write-back folder is the backup folder, automatic export",
         QStringEncoder("GBK").encode(backIsBackup.join("\r\n") + "\r\n"), false, same(backIsBackup, 1, 2)},
        {"the write-back folder is the backup folder, manual export",
         QStringEncoder("GBK").encode(backIsBackup.join("\r\n") + "\r\n"), true, same(backIsBackup, 1, 2)},
        {"the manual folder holds the export folder, automatic export",
         QStringEncoder("GBK").encode(manualHoldsExport.join("\r\n") + "\r\n"), false, holds(manualHoldsExport, 3, 0)},
        {"the export and manual folders one folder not made yet, manual export",
         QStringEncoder("GBK").encode(notMadeYet.join("\r\n") + "\r\n"), true, same(notMadeYet, 3, 0)},
        {"the manual folder inside the write-back folder through a name not made yet, automatic export",
         QStringEncoder("GBK").encode(passedOverIntoBack.join("\r\n") + "\r\n"), false, holds(passedOverIntoBack, 1, 3)},
        {"the manual folder inside the write-back folder through a name not made yet, manual export",
         QStringEncoder("GBK").encode(passedOverIntoBackToo.join("\r\n") + "\r\n"), true,
         holds(passedOverIntoBackToo, 1, 3)},
        {"the manual folder the export folder through a name not made yet, manual export",
         QStringEncoder("GBK").encode(passedOverToExport.join("\r\n") + "\r\n"), true, same(passedOverToExport, 3, 0)},
        {"the manual folder a link to the write-back folder not made yet, automatic export",
         QStringEncoder("GBK").encode(linkToBackNotMadeYet.join("\r\n") + "\r\n"), false, same(linkToBackNotMadeYet, 1, 3)},
        {"the manual folder a link to the write-back folder not made yet, manual export",
         QStringEncoder("GBK").encode(linkToBackNotMadeYet.join("\r\n") + "\r\n"), true, same(linkToBackNotMadeYet, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.cfg);
        f.close();
        for (const QString& name : {QStringLiteral("88800000000_开票结果.txt"), QStringLiteral("88800000000.XML")})
            writeGbk(QDir(folder("back")).filePath(name), "x");
        const QStringList before = QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList backBefore = QDir(folder("back")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        testsupport::Boxes boxes;
        auto& w = open();
        boxes.expect(c.message);
        (c.manual ? w.Command5 : w.Command1)->click();
        ASSERT_EQ(boxes.texts(), QStringList{c.message});
        QStringList left = QDir(folder("backup")).entryList(QDir::Files);
        left.sort();
        EXPECT_EQ(left, kept);
        EXPECT_EQ(QDir(folder("back")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), backBefore);
        EXPECT_EQ(QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);  // no folder made
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 1);
        EXPECT_TRUE(w.Command1->isEnabled() && w.Command5->isEnabled() && w.Command3->isEnabled());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What the document will hold is checked before its number is taken and
// before any folder is emptied: a refused export leaves 起始编号 and the
// folders as they were, and says which box to mend.
TEST_F(VatWindow, EveryCheckOnTheDocumentComesBeforeItsNumber) {
    keepType(QStringLiteral("01 增值税普通发票"));
    QDir().mkpath(folder("manual"));
    const struct {
        const char* name;
        std::function<void(frm增值税发票打印&)> change;
        QString message;
    } cases[] = {
        {"no version", [](frm增值税发票打印& w) { w.Text2->setText(" "); }, QStringLiteral("请输入商品编码版本号")},
        {"a buyer with no GBK form",
         [](frm增值税发票打印& w) { w.MSFlexGrid2->setTextMatrix(1, 1, QStringLiteral("甲公司😀")); },
         QStringLiteral("购买方信息（名称）中有无法用 GBK 编码的字符“😀”，请删去或换用其他字符后再试")},
        {"a version with no GBK form", [](frm增值税发票打印& w) { w.Text2->setText(QStringLiteral("33.0ä")); },
         QStringLiteral("商品编码版本号中有无法用 GBK 编码的字符“ä”，请删去或换用其他字符后再试")},
    };
    for (const auto& c : cases)
        for (const bool manual : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (manual ? ", manual" : ", automatic"));
            writeGbk(replyFile(QStringLiteral("88800000000_开票结果.TXT")), "x");
            writeGbk(QDir(folder("manual")).filePath(QStringLiteral("88800000000.XML")), "x");
            testsupport::Boxes boxes;
            auto& w = open();
            c.change(w);
            boxes.expect(c.message);
            (manual ? w.Command5 : w.Command1)->click();
            ASSERT_EQ(boxes.texts(), QStringList{c.message});
            EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 1);
            EXPECT_TRUE(QFile::exists(replyFile(QStringLiteral("88800000000_开票结果.TXT"))));
            EXPECT_TRUE(QFile::exists(QDir(folder("manual")).filePath(QStringLiteral("88800000000.XML"))));
            EXPECT_FALSE(QFile::exists(exportFile()));
            EXPECT_TRUE(w.Command1->isEnabled() && w.Command5->isEnabled());
            platform::unloadForm<frm增值税发票打印>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// A version file that is refused as it is read is mended in the window: it
// opens with the version box empty and says how; no export goes out until a
// version is typed, and 保存 replaces the file. A version saved in UTF-8
// reads as written; with no file the window shows "10.0".
TEST_F(VatWindow, ARefusedVersionFileIsMendedInTheWindow) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString file = inProgramFolder(QString::fromUtf8(bills::kVersionFile));
    {
        testsupport::Boxes boxes;
        EXPECT_EQ(open().Text2->text(), "10.0");
        EXPECT_TRUE(boxes.texts().isEmpty());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto write = [&](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write("\xEF\xBB\xBF" + QStringLiteral("33.0版\r\n").toUtf8());
    {
        testsupport::Boxes boxes;
        EXPECT_EQ(open().Text2->text(), QStringLiteral("33.0版"));
        EXPECT_TRUE(boxes.texts().isEmpty());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QString mend = QStringLiteral("\n请在本窗口的[商品编码版本号]框中输入版本号，再按旁边的[保存]按钮保存");
    const struct {
        const char* name;
        QByteArray bytes;
        QString refusal;
    } cases[] = {
        {"a tab", "33.0\t\r\n", QStringLiteral("第1行（商品编码版本号）中有换行、制表符等控制字符，不能使用")},
        {"bytes of no GBK", "33.0\xFF\r\n",
         QStringLiteral("第1行（商品编码版本号）中有不是 GBK 编码的字节，不能使用；请用 GBK 或 UTF-8 编码保存该文件")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        testsupport::Boxes boxes;
        const QString told = QStringLiteral("文件“%1”").arg(QDir::toNativeSeparators(file)) + c.refusal + mend;
        boxes.expect(told);
        auto& w = open();
        ASSERT_EQ(boxes.texts(), QStringList{told});
        EXPECT_TRUE(w.loaded());
        EXPECT_EQ(w.Text2->text(), QString());
        boxes.expect(QStringLiteral("请输入商品编码版本号"));
        w.Command5->click();
        boxes.expect(QStringLiteral("请输入商品编码版本号"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 1);
        w.Text2->setText("34.0");
        w.Command8->click();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("34.0\r\n"));
        EXPECT_EQ(boxes.texts().size(), 3);
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A hand edit of the office's file moves, drops or swaps its lines, and the
// file as read names the real folders in one another's places. Whatever it
// holds, neither export takes from any folder a file of the user's (or any
// file but this office's old import documents and replies, which are set
// aside in a folder of their own beside them, never deleted), and the number
// moves only for an export that wrote its document. A file that cannot be
// the four folders in their order is refused by its line.
TEST_F(VatWindow, AHandEditedFolderFileNeverCostsAFileOrANumber) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString setAgain =
        QStringLiteral("\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]重新设置并保存");
    const QString path = QDir::toNativeSeparators(cfg());
    const QString order = QStringLiteral("依次为导出文件目录、回写文件目录、备份文件目录、手动导出目录，不能使用");
    const QString tooMany = QStringLiteral("文件“%1”第5行多余：该文件只有四行，").arg(path) + order + setAgain;
    const QString missing = QStringLiteral("文件“%1”缺少第4行（手动导出目录）：该文件应有四行，").arg(path) + order + setAgain;
    // What each real folder holds: a confirmed invoice's document, backups,
    // old exchange files of this office (prefix 888) and the user's own.
    const QMap<QString, QStringList> held{
        {"export", {"88800000013.XML", "555.XML", "555_开票结果.txt", "999.XML", "notes.TXT"}},
        {"back", {"88800000012_开票结果.txt", "555_开票结果.txt", "999.XML", "notes.TXT"}},
        {"backup", {"88800000007.XML", "88800000007_开票结果.txt", "555.XML", "notes.TXT"}},
        {"manual", {"88800000005.XML", "555.XML", "555_开票结果.txt", "notes.TXT"}},
    };
    const auto fill = [&] {
        for (auto f = held.begin(); f != held.end(); ++f) {
            QDir(folder(f.key().toLatin1().constData())).removeRecursively();
            QDir().mkpath(folder(f.key().toLatin1().constData()));
            for (const QString& name : f.value())
                writeGbk(QDir(folder(f.key().toLatin1().constData())).filePath(name), f.key() + u'/' + name);
        }
    };
    struct Case {
        QString name;
        QStringList lines;
        QString automatic, manual;  // the refusal each export shows; empty when it goes ahead
    };
    QList<Case> cases;
    const QStringList all{folder("export"), folder("back"), folder("backup"), folder("manual")};
    const QStringList noManual{folder("export"), folder("back"), folder("backup"), ""};
    const QStringList names{"export", "write-back", "backup", "manual"};
    for (const auto& [base, baseName] : {std::pair{all, "four folders"}, std::pair{noManual, "no manual folder"}}) {
        for (int at = 0; at <= 4; ++at) {
            QStringList lines = base;
            lines.insert(at, QString());
            cases << Case{QStringLiteral("%1, a blank line before line %2").arg(baseName).arg(at + 1), lines, tooMany, tooMany};
        }
        for (int gone = 0; gone < 4; ++gone) {
            QStringList lines = base;
            lines.removeAt(gone);
            cases << Case{QStringLiteral("%1, the %2 line deleted").arg(baseName, names[gone]), lines, missing, missing};
        }
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                QStringList lines = base;
                lines.swapItemsAt(a, b);
                const auto unset = [&](int i, const QString& box) {
                    return lines[i].isEmpty() ? QStringLiteral("您未设置%1，暂时无法导出文件").arg(box) + setAgain : QString();
                };
                QString automatic = unset(0, QStringLiteral("导出文件目录"));
                if (automatic.isEmpty()) automatic = unset(1, QStringLiteral("回写文件目录"));
                cases << Case{QStringLiteral("%1, the %2 and %3 lines swapped").arg(baseName, names[a], names[b]), lines,
                              automatic,
                              lines[3].isEmpty() ? QStringLiteral("您未设置手动导入目录，暂时无法进行手动导入票据信息")
                                                 : QString()};
            }
    }
    for (const Case& c : cases)
        for (const bool manual : {false, true}) {
            SCOPED_TRACE((c.name + (manual ? QStringLiteral(", manual") : QStringLiteral(", automatic"))).toStdString());
            fill();
            {
                QFile f(cfg());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(QStringEncoder("GBK").encode(c.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
            }
            db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
            testsupport::Boxes boxes;
            auto& w = open();
            w.replyWait = std::chrono::milliseconds(50);
            const QString refusal = manual ? c.manual : c.automatic;
            if (!refusal.isEmpty()) boxes.expect(refusal);
            else if (!manual) boxes.expect(QStringLiteral("税控盘软件无反应"), Answer::No);
            (manual ? w.Command5 : w.Command1)->click();
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
            if (!refusal.isEmpty()) {
                EXPECT_EQ(boxes.texts(), QStringList{refusal});
                EXPECT_TRUE(w.documentNo.isEmpty());
            }
            const bool wrote = !w.documentNo.isEmpty();
            EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), wrote ? 2 : 1);
            // Every file is where it was, or (this office's old exchange
            // files only, after an export that went ahead) set aside beside it.
            for (auto f = held.begin(); f != held.end(); ++f) {
                const QDir dir(folder(f.key().toLatin1().constData()));
                for (const QString& name : f.value()) {
                    const QByteArray bytes = QStringEncoder("GBK").encode(f.key() + u'/' + name);
                    QFile at(dir.filePath(name)), aside(dir.filePath(QStringLiteral("旧接口文件/") + name));
                    if (at.open(QIODevice::ReadOnly)) {
                        EXPECT_EQ(at.readAll(), bytes) << name.toStdString();
                        continue;
                    }
                    EXPECT_TRUE(wrote && name.startsWith(QStringLiteral("888"))) << f.key().toStdString() << '/'
                                                                               << name.toStdString() << " was taken";
                    EXPECT_TRUE(aside.open(QIODevice::ReadOnly) && aside.readAll() == bytes)
                        << f.key().toStdString() << '/' << name.toStdString() << " is lost";
                }
            }
            platform::unloadForm<frm增值税发票打印>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// Every check on the folders comes before anything is emptied or numbered:
// a folder an export uses that is missing, and any folder that 保存 refuses
// (written in by hand), stop the export with the box and the folder named;
// nothing is written, moved or numbered.
TEST_F(VatWindow, AFolderMissingOrRefusedBySaveStopsTheExportFirst) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString setAgain =
        QStringLiteral("\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]重新设置并保存");
    const QString refused = QStringLiteral("%1是程序目录、用户主目录、根目录或数据库所在目录，不能作接口目录：%2");
    const QString program = platform::programFolder();
    QDir().mkpath(folder("manual"));
    struct Case {
        const char* name;
        QStringList folders;
        bool manual;
        QString message;
    };
    QList<Case> cases{
        {"no export folder", {folder("vat/nonexist"), folder("back"), folder("backup"), folder("manual")}, false,
         QStringLiteral("导出文件目录不存在：") + folder("vat/nonexist")},
        {"no write-back folder", {folder("export"), folder("vat/nonexist"), folder("backup"), folder("manual")}, false,
         QStringLiteral("回写文件目录不存在：") + folder("vat/nonexist")},
        {"the program folder to export into", {program, folder("back"), folder("backup"), folder("manual")}, false,
         refused.arg(QStringLiteral("导出文件目录"), program)},
        {"the home folder as the backup folder, automatic",
         {folder("export"), folder("back"), QDir::homePath(), folder("manual")}, false,
         refused.arg(QStringLiteral("备份文件目录"), QDir::homePath())},
        {"the home folder as the backup folder, manual",
         {folder("export"), folder("back"), QDir::homePath(), folder("manual")}, true,
         refused.arg(QStringLiteral("备份文件目录"), QDir::homePath())},
        {"the program folder as the manual folder", {folder("export"), folder("back"), folder("backup"), program}, true,
         refused.arg(QStringLiteral("手动导出目录"), program)},
    };
    if (!testsupport::usePostgres()) {
        const QString file = db::ConnectionString::parse(db::Connection::shared().connectionString())
                                 .value(QStringLiteral("Data Source"));
        const QString dbFolder = QFileInfo(file).absolutePath();
        cases << Case{"the database's folder to export into",
                      {dbFolder, folder("back"), folder("backup"), folder("manual")},
                      false,
                      refused.arg(QStringLiteral("导出文件目录"), dbFolder)};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCfg(c.folders);
        for (const QString& f : {folder("back"), folder("manual")}) {
            writeGbk(QDir(f).filePath(QStringLiteral("88800000000_开票结果.txt")), "x");
            writeGbk(QDir(f).filePath(QStringLiteral("88800000000.XML")), "x");
            writeGbk(QDir(f).filePath(QStringLiteral("notes.TXT")), "x");
        }
        const auto listing = [&] {
            QStringList out;
            for (const QString& f : {folder("back"), folder("manual"), program, c.folders[0]})
                out << QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            return out;
        };
        const QStringList before = listing();
        testsupport::Boxes boxes;
        auto& w = open();
        boxes.expect(c.message + setAgain);
        (c.manual ? w.Command5 : w.Command1)->click();
        EXPECT_EQ(boxes.texts(), QStringList{c.message + setAgain});
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 1);
        EXPECT_TRUE(w.Command1->isEnabled() && w.Command5->isEnabled() && w.Command3->isEnabled());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An office's file saved by an editor in UTF-8 names the manual folder
// "婷婷", whose bytes read as GBK "濠峰┓" too. While the folder does not
// exist (the export would make it), the manual export is refused naming
// both readings, and no folder of either name is made; once the user has
// made it, the document goes into it. The program's own GBK file naming
// "闃夸亢" (UTF-8 "阿俺") exports into that folder, made again after it was
// removed, never into "阿俺".
TEST_F(VatWindow, AManualFolderWhoseBytesReadTwoWaysIsNeverExportedIntoUnderTheOtherName) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString manual = folder("m") + QStringLiteral("/婷婷"), garbled = folder("m") + QStringLiteral("/濠峰┓");
    QFile f(cfg());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((QStringList{folder("export"), folder("back"), folder("backup"), manual}.join("\n") + "\n").toUtf8());
    f.close();
    testsupport::Boxes boxes;
    auto& w = open();
    const QString told = QStringLiteral("文件“%1”第4行（手动导出目录）按 UTF-8 读作“%2”，按 GBK 读作“%3”，无法确定是哪一个，不能使用；"
                                        "请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件")
                             .arg(QDir::toNativeSeparators(cfg()), manual, garbled) +
                         QStringLiteral("\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]重新设置并保存");
    boxes.expect(told);
    w.Command5->click();
    EXPECT_EQ(boxes.texts(), QStringList{told});
    EXPECT_FALSE(QFileInfo::exists(manual));
    EXPECT_FALSE(QFileInfo::exists(garbled));
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 1);

    ASSERT_TRUE(QDir().mkpath(manual));
    w.Command5->click();
    const QString written = QDir(manual).filePath("88800000001.XML");
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_EQ(w.Label1[3]->text(), QStringLiteral("手动导入，导入文件：") + QDir::toNativeSeparators(written));
    EXPECT_FALSE(QFileInfo::exists(garbled));
    boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::No);
    w.Command7->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    platform::unloadForm<frm增值税发票打印>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Beside a backup folder whose name is GBK only, the file reads as GBK
    // whatever exists: its manual folder removed and one of the other
    // reading made, the export makes it again and writes into it.
    const QString own = folder("m") + QStringLiteral("/闃夸亢"), backup = folder("m") + QStringLiteral("/备份");
    bills::saveInterfaceFolders(cfg(), {folder("export"), folder("back"), backup, own});
    ASSERT_TRUE(QDir().rmdir(own));
    ASSERT_TRUE(QDir().mkpath(folder("m") + QStringLiteral("/阿俺")));
    auto& again = open();
    again.Command5->click();
    EXPECT_EQ(QDir(own).entryList({QStringLiteral("*.XML")}, QDir::Files).size(), 1)
        << again.Label1[3]->text().toStdString();
    EXPECT_EQ(QDir(folder("m") + QStringLiteral("/阿俺")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A file of the user's under the name of the document an export writes (an
// earlier installation's: its numbering started again) is set aside before
// the document is written, never replaced; and an export given up deletes
// the document it wrote, never a file that has come under its name since.
TEST_F(VatWindow, AnExportNeverReplacesOrDeletesAFileItDidNotWrite) {
    keepType(QStringLiteral("01 增值税普通发票"));
    enum class End { Confirmed, TimedOut, Cancelled, GivenUp };
    const struct {
        const char* name;
        bool manual;
        End end;
        bool userFileBack;  // the user puts a file under the name during the wait
    } cases[] = {
        {"automatic, confirmed", false, End::Confirmed, false},
        {"automatic, timed out", false, End::TimedOut, false},
        {"automatic, cancelled", false, End::Cancelled, false},
        {"automatic, timed out, the user's file back under the name", false, End::TimedOut, true},
        {"automatic, cancelled, the user's file back under the name", false, End::Cancelled, true},
        {"manual, confirmed", true, End::Confirmed, false},
        {"manual, given up", true, End::GivenUp, false},
        {"manual, given up, the user's file back under the name", true, End::GivenUp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 2 WHERE GYD_DH = 'G1'"));
        const QString into = folder(c.manual ? "manual" : "export");
        QDir(into).removeRecursively();
        QDir().mkpath(into);
        const QString name = QDir(into).filePath("88800000002.XML");
        const QString aside = QDir(into).filePath(QStringLiteral("旧接口文件/88800000002.XML"));
        writeGbk(name, QStringLiteral("the user's own"));
        const auto userFileBack = [&] {
            QFile::remove(name);
            writeGbk(name, QStringLiteral("the user's again"));
        };
        testsupport::Boxes boxes;
        auto& w = open();
        // The invoicing software answers once the document stands there.
        QTimer software;
        software.setInterval(10);
        QObject::connect(&software, &QTimer::timeout, [&] {
            if (!bytesOf(name).startsWith("<?xml")) return;
            writeGbk(replyFile(QStringLiteral("88800000002_开票结果.txt")),
                     QStringLiteral("开票结果：成功：1，0，00000101\r\n"));
            software.stop();
        });
        // An earlier installation's reply under the name of this export's
        // reply is set aside too: written over, the reply would go unseen.
        const QString oldReply = replyFile(QStringLiteral("88800000002_开票结果.txt"));
        QFile::remove(oldReply);
        if (!c.manual) {
            if (c.end == End::Confirmed) {
                writeGbk(oldReply, QStringLiteral("开票结果：成功：1，0，00000199\r\n"));
                software.start();
                boxes.expect(QStringLiteral("请核对票据入库单编号"));
            }
            if (c.end == End::TimedOut) {
                w.replyWait = std::chrono::milliseconds(300);
                boxes.expect(QStringLiteral("税控盘软件无反应"), Answer::No);
            }
            if (c.userFileBack || c.end == End::Cancelled)
                QTimer::singleShot(100, &w, [&] {
                    EXPECT_TRUE(bytesOf(name).startsWith("<?xml"));
                    if (c.userFileBack) userFileBack();
                    if (c.end == End::Cancelled) w.Command9->click();
                });
            w.Command1->click();
            if (c.end == End::Confirmed) w.Command2->click();
        } else {
            w.Command5->click();
            ASSERT_TRUE(bytesOf(name).startsWith("<?xml"));
            if (c.userFileBack) userFileBack();
            if (c.end == End::Confirmed) {
                boxes.expect(QStringLiteral("请输入票据编号")).expect(QStringLiteral("请核对票据入库单编号"));
                w.Command6->click();
                w.Text1->setText("00000101");
                emit w.Text1->returnPressed();
                w.Command2->click();
            } else {
                boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::No);
                w.Command7->click();
            }
        }
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(closed(), c.end != End::Cancelled);
        // Kept whole where the old exchange files go.
        EXPECT_EQ(bytesOf(aside), QByteArray("the user's own"));
        if (c.end == End::Confirmed && !c.manual)
            EXPECT_TRUE(bytesOf(QDir(folder("back")).filePath(QStringLiteral("旧接口文件/88800000002_开票结果.txt")))
                            .endsWith("00000199\r\n"));
        if (c.end == End::Confirmed) EXPECT_TRUE(bytesOf(name).startsWith("<?xml"));
        else if (c.userFileBack) EXPECT_EQ(bytesOf(name), QByteArray("the user's again"));
        else EXPECT_FALSE(QFile::exists(name));
        EXPECT_EQ(QDir(into).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QFile::exists(name) ? QStringList{"88800000002.XML"} : QStringList{});
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A document given up that cannot be deleted is told, naming where it
// stands, and stands there whole: one the invoicing software rewrote in
// place, one whose removal the system refuses (put back under its name),
// a rewritten one the system will not put back under its name, and one the
// program can no longer tell from another file (the share calls the file
// it holds stale).
TEST_F(VatWindow, AnAbandonedDocumentThatCannotBeDeletedIsToldWhereItStands) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString name = QDir(folder("manual")).filePath("88800000001.XML");
    const QString told = QStringLiteral("未能删除导入文件%1，请手动删除，以免开票软件以后开具这张发票");
    enum class Fault { RewrittenInPlace, RemovalRefused, WayBackRefused, HeldFileStale };
    for (const Fault fault :
         {Fault::RewrittenInPlace, Fault::RemovalRefused, Fault::WayBackRefused, Fault::HeldFileStale}) {
        SCOPED_TRACE(int(fault));
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        QDir(folder("manual")).removeRecursively();
        testsupport::Boxes boxes;
        auto& w = open();
        w.Command5->click();
        QByteArray stands = bytesOf(name);
        ASSERT_TRUE(stands.startsWith("<?xml"));
        if (fault != Fault::RemovalRefused && fault != Fault::HeldFileStale) {
            QFile same(name);
            ASSERT_TRUE(same.open(QIODevice::ReadWrite | QIODevice::Append));
            same.write("imported");
            stands += "imported";
        }
        testsupport::FileCalls calls;
        if (fault == Fault::RemovalRefused) calls.failUnlink(".~contractmgr.", EBUSY);
        if (fault == Fault::WayBackRefused) calls.failNaming(name, EIO);
        if (fault == Fault::HeldFileStale) calls.failFstat(name, ESTALE);
        boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::No).expect(QStringLiteral("未能删除导入文件"));
        w.Command7->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(closed());
        const QString box = boxes.texts().last();
        const QString at = box.mid(told.indexOf(u'%'), box.size() - told.size() + 2);
        EXPECT_EQ(box, told.arg(at));
        EXPECT_EQ(bytesOf(QDir::fromNativeSeparators(at)), stands) << at.toStdString();
        if (fault != Fault::WayBackRefused) {
            EXPECT_EQ(at, QDir::toNativeSeparators(name));
            EXPECT_EQ(QDir(folder("manual")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      QStringList{"88800000001.XML"});
        }
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// What a window shows while the program waits, as the program shows every
// wait, watched from when it is made to when it goes.
struct WaitWatch : QObject {
    WaitWatch(QWidget* watched, const testsupport::Boxes& shown) : window(watched), boxes(&shown) {
        platform::showServerWaits();
        qApp->installEventFilter(this);
    }
    ~WaitWatch() override {
        qApp->removeEventFilter(this);
        db::setWaitObserver({});
    }
    QWidget* window = nullptr;
    const testsupport::Boxes* boxes = nullptr;
    int paints = 0;
    QString line;
    int boxesAtLineGone = -1;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* widget = qobject_cast<QWidget*>(o);
        if (!widget || widget->window() != window) return false;
        const bool isLine = widget->objectName() == QLatin1String("serverWaitLine");
        if (e->type() == QEvent::Paint && db::Wait::active()) {
            ++paints;
            if (isLine) line = static_cast<QLabel*>(widget)->text();
        }
        if (e->type() == QEvent::Hide && isLine) boxesAtLineGone = int(boxes->texts().size());
        return false;
    }
};

}  // namespace

// A document given up while another program holds a lock on it: the
// take-back waits its three seconds as the program's other waits wait (the
// wait told, so that the window stays drawn, says that it waits and holds
// the user's input; its line gone before the box that tells the outcome),
// looking again at a pace a share bears, and then tells where it stands.
TEST_F(VatWindow, ADocumentLockedByAnotherProgramIsWaitedForAsEveryWaitIs) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString name = QDir(folder("manual")).filePath("88800000001.XML");
    testsupport::Boxes boxes;
    auto& w = open();
    // On the screen, as the user sees it.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Command5->click();
    ASSERT_TRUE(QFile::exists(name));
    const testsupport::StoppedChild reader([&] {
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(2);
        ::raise(SIGSTOP);
    });
    ASSERT_TRUE(reader.stopped());
    // What the window shows while the take-back waits, as the program shows
    // every wait.
    WaitWatch watch(w.window(), boxes);
    long calls = 0;
    {
        testsupport::FileCalls counting;
        boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::No).expect(QStringLiteral("未能删除导入文件"));
        w.Command7->click();
        calls = counting.calls();
    }
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(bytesOf(name).left(5), "<?xml");
    EXPECT_GT(watch.paints, 0) << "the window was not drawn while it waited";
    EXPECT_TRUE(watch.line.startsWith(QStringLiteral("正在等待另一个程序放开文件…（已等待 "))) << watch.line.toStdString();
    EXPECT_EQ(watch.boxesAtLineGone, 1) << "the waiting line must go before the outcome's box";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A look every 2 ms made some 1,200 calls in three seconds.
    EXPECT_LT(calls, 100);
    platform::unloadForm<frm增值税发票打印>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// On a share that lets files be made but not deleted, the document stands
// whole under its name though its passing name stays: the export is done,
// one document under one number, waiting for the user; given up once the
// share lets it go, it is deleted like any other.
TEST_F(VatWindow, AnExportOnAShareThatKeepsPassingNamesIsOneDocumentUnderOneNumber) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString name = QDir(folder("manual")).filePath("88800000001.XML");
    for (const bool renames : {true, false}) {
        SCOPED_TRACE(renames ? "deletes refused" : "renames, deletes and links refused");
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;  // nothing to say
        auto& w = open();
        {
            testsupport::FileCalls share;
            share.asNetworkShare(renames ? testsupport::FileCalls::LinksWork : testsupport::FileCalls::LinksRefused);
            if (!renames) share.refuseRenames();
            share.failUnlink(".~contractmgr.", EPERM);
            w.Command5->click();
        }
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(w.documentNo, QStringLiteral("88800000001"));
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 2);
        EXPECT_TRUE(bytesOf(name).startsWith("<?xml"));
        EXPECT_EQ(QDir(folder("manual")).entryList({"*.XML"}, QDir::Files), QStringList{"88800000001.XML"});
        EXPECT_EQ(w.Label1[3]->text(), QStringLiteral("手动导入，导入文件：") + QDir::toNativeSeparators(name));
        boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::No);
        w.Command7->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(closed());
        EXPECT_FALSE(QFile::exists(name));
    }
}


// An SMB share without the right to delete, which a rename needs: it has the
// rename that refuses to replace, and refuses it as every rename, with
// EACCES or EPERM. 批量导出文件 writes one whole document under one number
// all the same, and the invoice it replies is located.
TEST_F(VatWindow, AnExportOnAShareThatRefusesRenamesIsOneDocumentUnderOneNumber) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QByteArray reply = QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，00000103\r\n"));
    for (const int error : {EACCES, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        QFile::remove(exportFile());
        QFile::remove(replyFile());
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        testsupport::Boxes boxes;
        auto& w = open();
        boxes.expect(QStringLiteral("请核对票据入库单编号"));
        {
            testsupport::FileCalls share;
            share.asNetworkShare();
            share.withNoReplaceRename();
            share.refuseRenames(error);
            share.failUnlink(".~contractmgr.", error);
            ReplyInSteps software(exportFile(), replyFile(), reply, QByteArray());
            w.Command1->click();
        }
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请核对票据入库单编号")});
        EXPECT_EQ(w.documentNo, QStringLiteral("88800000001"));
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 2);
        EXPECT_TRUE(bytesOf(exportFile()).contains("<Djh>88800000001</Djh>\r\n"));
        EXPECT_EQ(QDir(folder("export")).entryList(QDir::Files), QStringList{"88800000001.XML"});
        EXPECT_EQ(w.Text1->text(), "00000103");
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The document of a manual export the user gave up (导出失败, 是) is deleted
// when the next export starts, whichever it is, never set aside with the
// old exchange files, where it could still be imported by hand; a file of
// the user's that has taken its name meanwhile is set aside, never deleted.
TEST_F(VatWindow, AManualDocumentGivenUpIsDeletedByTheNextExportNeverSetAside) {
    keepType(QStringLiteral("01 增值税普通发票"));
    const QString first = QDir(folder("manual")).filePath("88800000001.XML");
    const QString aside = QDir(folder("manual")).filePath(QStringLiteral("旧接口文件/88800000001.XML"));
    for (const bool nextManual : {true, false}) {
        for (const bool userFile : {false, true}) {
            SCOPED_TRACE(std::string(nextManual ? "manual" : "automatic") + (userFile ? ", the user's file" : ""));
            db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
            QDir(folder("manual")).removeRecursively();
            testsupport::Boxes boxes;
            auto& w = open();
            w.Command5->click();
            ASSERT_TRUE(QFile::exists(first));
            boxes.expect(QStringLiteral("是否继续尝试打印？"), Answer::Yes);
            w.Command7->click();
            if (userFile) {
                QFile::remove(first);
                writeGbk(first, QStringLiteral("the user's"));
            }
            if (nextManual) {
                w.Command5->click();
                EXPECT_TRUE(QFile::exists(QDir(folder("manual")).filePath("88800000002.XML")));
            } else {
                boxes.expect(QStringLiteral("批量导出失败"));
                InvoicingSoftware software(QDir(folder("export")).filePath("88800000002.XML"),
                                           replyFile(QStringLiteral("88800000002_开票结果.txt")),
                                           QStringLiteral("开票结果：失败：0，税盘错误，"));
                w.Command1->click();
            }
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
            EXPECT_FALSE(closed());
            if (userFile) {
                // Still the user's, wherever the export left it.
                EXPECT_EQ(bytesOf(QFile::exists(first) ? first : aside), QByteArray("the user's"));
            } else {
                EXPECT_FALSE(QFile::exists(first));
                EXPECT_FALSE(QFile::exists(aside));
            }
            platform::unloadForm<frm增值税发票打印>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QDir(folder("export")).removeRecursively();
            QDir().mkpath(folder("export"));
            QDir(folder("back")).removeRecursively();
            QDir().mkpath(folder("back"));
        }
    }
}

// Offices 1 and 12 share a manual folder: 12 begins as 1 does, and numbers
// past eight digits are written whole, so one name can be either office's.
// Each export sets aside only the files its own numbering issued and no
// other prefix could have (the other office's, or one an office has left);
// a name both could have given, and one with a line feed after ".XML", stay.
TEST_F(VatWindow, AnExportSetsAsideOnlyItsOwnOfficesFilesWherePrefixesOverlap) {
    keepType(QStringLiteral("01 增值税普通发票"));
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 1, 起始编号 = 345678902 WHERE GYD_DH = 'G1'"));
    db::exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 编号字, 起始编号) "
                            "VALUES ('G2', '二号管理处', '02', 12, 123456790)"));
    db::exec(QStringLiteral("INSERT INTO 接口文件已用编号 (编号字, 已用编号) VALUES (13, 5)"));
    const QString cfg2 = inProgramFolder(QStringLiteral("二号管理处.Cfg"));
    bills::writeSettingLines(cfg2, {folder("export"), folder("back"), folder("backup"), folder("manual")});
    QDir().mkpath(folder("manual"));
    const QDir manual(folder("manual"));
    const QStringList both{"1234567890.XML", QStringLiteral("1200000001.XML\n"), "1300000005.XML"};
    for (const QString& name : both + QStringList{"1345678901.XML", "12123456789.XML"})
        writeGbk(manual.filePath(name), name);
    const auto setAside = [&] {
        QStringList names = QDir(manual.filePath(QStringLiteral("旧接口文件"))).entryList(QDir::Files);
        names.sort();
        return names;
    };
    const auto exportFor = [&](const QString& office) {
        testsupport::Boxes boxes;
        receipts::VatInvoiceFill f = filled();
        f.officeText = office;
        auto& w = open(f);
        w.Command5->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        const QString written = w.documentNo + ".XML";
        EXPECT_TRUE(QFile::exists(manual.filePath(written)));
        w.close();
        EXPECT_TRUE(closed());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return written;
    };
    EXPECT_EQ(exportFor(QStringLiteral("G1 一号管理处")), "1345678902.XML");
    EXPECT_EQ(setAside(), QStringList{"1345678901.XML"});
    EXPECT_EQ(exportFor(QStringLiteral("G2 二号管理处")), "12123456790.XML");
    EXPECT_EQ(setAside(), (QStringList{"12123456789.XML", "1345678901.XML"}));
    for (const QString& name : both) EXPECT_EQ(bytesOf(manual.filePath(name)), name.toUtf8()) << name.toStdString();
    QFile::remove(cfg2);
}

// An export that fails while it sets the old exchange files aside lets go
// of the folder it held to empty: a folder on a removable disk or a share
// can be taken away once the box is shown, without closing the window.
TEST_F(VatWindow, AnExportThatFailsSettingFilesAsideHoldsNoFolderOpen) {
    keepType(QStringLiteral("01 增值税普通发票"));
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 2 WHERE GYD_DH = 'G1'"));
    QDir().mkpath(folder("manual"));
    const auto heldOpen = [](const QString& path) {
        const QString real = QFileInfo(path).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == real) return true;
        return false;
    };
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        const QString emptied = folder(manual ? "manual" : "back");
        writeGbk(QDir(emptied).filePath(manual ? "88800000001.XML" : "88800000001_开票结果.txt"), "old");
        writeGbk(QDir(emptied).filePath(QStringLiteral("旧接口文件")), "a file, not a folder");
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("不是目录，无法把旧文件移入其中"));
        auto& w = open();
        (manual ? w.Command5 : w.Command1)->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_FALSE(heldOpen(emptied));
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another process locks each hidden file an export makes for its document
// as it appears, on a share that makes no unnamed files: the export is
// refused saying so before its number is taken, as a refusal before
// writing is, and leaves nothing in the folder.
TEST_F(VatWindow, AnExportWhoseHiddenFilesAreAllLockedTakesNoNumber) {
    keepType(QStringLiteral("01 增值税普通发票"));
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 1 WHERE GYD_DH = 'G1'"));
        const QString into = folder(manual ? "manual" : "export");
        ASSERT_TRUE(QDir().mkpath(into));
        const QString name = QDir(into).filePath("88800000001.XML");
        testsupport::Boxes boxes;
        auto& w = open();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        boxes.expect(QStringLiteral("无法写入文件 %1：另一个程序一再锁住本程序刚建立的临时文件")
                         .arg(QDir::toNativeSeparators(name)));
        int locked = 0;
        {
            WaitWatch watch(w.window(), boxes);
            const testsupport::ReadLocker locker(testsupport::ReadLock::Ofd);
            testsupport::FileCalls share;
            share.asNetworkShare();
            // A slow share: each hidden file costs round trips.
            share.afterCreating(
                into, ".~contractmgr.",
                [&](int, const QByteArray& hidden) {
                    locked += locker.lock(QFile::encodeName(into) + '/' + hidden);
                    QThread::msleep(300);
                },
                true);
            (manual ? w.Command5 : w.Command1)->click();
            EXPECT_GT(watch.paints, 0) << "the window was not drawn while the export made its hidden files";
            EXPECT_TRUE(watch.line.startsWith(QStringLiteral("正在等待另一个程序放开文件…（已等待 "))) << watch.line.toStdString();
            EXPECT_EQ(watch.boxesAtLineGone, 0) << "the waiting line must go before the outcome's box";
        }
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_GE(locked, 1);
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 1);
        EXPECT_EQ(QDir(into).entryList(QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_TRUE(w.Command5->isEnabled());
        platform::unloadForm<frm增值税发票打印>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
