// The bill query window driven as a user drives it: the list and the shown
// bill, the buttons each state enables, void, reopen and confirmation with
// their boxes, and the electronic-invoice view and reissue.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "bill_query_seed.h"
#include "billquery/frm票据查询.h"
#include "common/http_post.h"
#include "platform/controls.h"
#include "receipts/einvoice.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "support/harness.h"
#include "support/http_server.h"
#include "support/pg_proxy.h"
#include "support/platform_fakes.h"

using namespace billqueryseed;
using platform::Answer;
using testsupport::Boxes;

namespace {

const QVariant kNull;

class BillQueryWindow : public BillQueryDb {
protected:
    void TearDown() override {
        platform::unloadForm<frm票据查询>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BillQueryDb::TearDown();
    }
    void withWindow(const std::function<void(frm票据查询&)>& drive, const QString& contract = QStringLiteral("C1")) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) { drive(static_cast<frm票据查询&>(f)); });
        billquery::openBillQuery(contract);
        EXPECT_TRUE(modals.allUsed());
        EXPECT_EQ(platform::loadedForm<frm票据查询>(), nullptr);
    }
    static QStringList entries(const frm票据查询& w) {
        QStringList out;
        for (int i = 0; i < w.List1->count(); ++i) out << w.List1->item(i)->text();
        return out;
    }
    static void select(frm票据查询& w, const QString& number) {
        for (int i = 0; i < w.ListedBills.size(); ++i) {
            if (w.ListedBills[i].number != number) continue;
            w.List1->setCurrentRow(i);
            return;
        }
        ADD_FAILURE() << "not listed: " << number.toStdString();
    }
    // 票据作废, 票据重开, 预开发票收款确认 and the receipt strip, "1" for on.
    static QString buttons(const frm票据查询& w) {
        QString s;
        for (const QWidget* b : {static_cast<QWidget*>(w.Command1), static_cast<QWidget*>(w.Command3),
                                 static_cast<QWidget*>(w.Command2), static_cast<QWidget*>(w.Picture2)})
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    }
    static void line(const QString& number, const Values& more) {
        Values v{{"入库单编号", "BK7"}, {"票据编号", number}};
        v << more;
        row(QStringLiteral("票据开票数据"), v);
    }
};

TEST_F(BillQueryWindow, ListsTheBillsAndShowsTheSelectedOne) {
    issued("BK7", "U1", {p1, p2});
    line("U1", {{"项目", QStringLiteral("物业费")}, {"摘要", QStringLiteral("二〇二四年一月至三月的物业服务费用合计")},
                {"数量", "1"}, {"单价", "1234.5"}, {"金额", "1234.5"}, {"税率", "0.06"}, {"税额", "69.88"},
                {"科目代号", "6001"}});
    line("U1", {{"项目", QStringLiteral("空")}});
    issued("BK7", "P1", {p1}, {{"收款日期", kNull}, {"收款人", kNull}, {"收款方式", kNull}, {"预开", 1}});
    issued("BK7", "X1", {p2}, {{"内换日期", QDate(2024, 4, 1)}, {"收款人", QStringLiteral("李四")}});
    issued("BK7", "OTHER", {q1});

    withWindow([&](frm票据查询& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("票据查询"));
        EXPECT_EQ(w.contractNumber(), QStringLiteral("C1"));
        EXPECT_EQ(w.StatusPanels[1]->text(), QStringLiteral(" 财务部"));
        EXPECT_EQ(w.StatusPanels[3]->text(), QStringLiteral(" 会计"));
        EXPECT_EQ(w.Combo2->count(), 2);
        EXPECT_EQ(w.Combo3->count(), 2);  // the post without a person in 员工档案 names nobody
        EXPECT_EQ(w.Combo1->currentText(), QString());  // U1 has no void reason
        EXPECT_TRUE(w.Command13->isEnabled());
        EXPECT_TRUE(w.Command14->isEnabled());

        EXPECT_EQ(entries(w), (QStringList{"U1 (已使用)", "P1 (预开)", "X1 (已使用 换票)"}));
        ASSERT_EQ(w.List1->currentRow(), 0);
        QStringList labels;
        for (auto* l : w.Label2) labels << l->text();
        EXPECT_EQ(labels, (QStringList{"甲公司", "", "", "", "2024-03-01", "1234.5", "69.88", "张三", "张三", "2024-03-02"}));
        EXPECT_EQ(w.DTPicker1->date(), QDate(2024, 3, 2));
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("现金"));
        EXPECT_FALSE(w.Combo3->isEnabled());
        EXPECT_EQ(w.Combo3->currentText(), QStringLiteral("张三"));
        EXPECT_EQ(buttons(w), QStringLiteral("1100"));

        auto& g = *w.MSFlexGrid1;
        ASSERT_EQ(g.rows(), 3);
        EXPECT_EQ(g.textMatrix(1, frm票据查询::ColAmount), QStringLiteral("1234.50"));
        EXPECT_EQ(g.textMatrix(1, frm票据查询::ColRate), QStringLiteral("0.06"));
        EXPECT_EQ(g.textMatrix(1, frm票据查询::ColSubject), QStringLiteral("6001"));
        EXPECT_EQ(g.textMatrix(2, frm票据查询::ColQuantity), QStringLiteral("0"));
        EXPECT_EQ(g.textMatrix(2, frm票据查询::ColPrice), QStringLiteral("0.00"));
        EXPECT_EQ(g.cellStyle(0, frm票据查询::ColStripe).backColor, QColor(255, 0, 0));
        EXPECT_EQ(g.cellStyle(2, frm票据查询::ColStripe).backColor, QColor(255, 0, 0));
        EXPECT_EQ(g.cellStyle(1, frm票据查询::ColSubject).backColor, QColor(230, 210, 240));
        EXPECT_EQ(g.colWidth(frm票据查询::ColStripe), 45);
        const int summaryWidth = g.colWidth(frm票据查询::ColSummary);
        EXPECT_GE(summaryWidth, g.textWidthTwips(g.textMatrix(1, frm票据查询::ColSummary)) + 90);

        // A pre-issued bill: the picker keeps its date, the payee box opens.
        select(w, "P1");
        EXPECT_EQ(g.rows(), 1);
        EXPECT_EQ(g.colWidth(frm票据查询::ColSummary), summaryWidth);
        EXPECT_EQ(w.DTPicker1->date(), QDate(2024, 3, 2));
        EXPECT_TRUE(w.Combo3->isEnabled());
        EXPECT_EQ(w.Combo3->currentIndex(), -1);
        EXPECT_EQ(w.Combo2->currentIndex(), -1);
        EXPECT_EQ(w.Label2[9]->text(), QString());
        EXPECT_EQ(buttons(w), QStringLiteral("1111"));

        select(w, "X1");
        EXPECT_EQ(buttons(w), QStringLiteral("1000"));
        EXPECT_EQ(w.Combo3->currentText(), QStringLiteral("李四"));
        w.Command4->click();
    });
}

// Over a link the opening reads its lists with the bills, and the first
// bill's lines after them: two round trips, the first bill shown whole.
TEST_F(BillQueryWindow, TheOpeningTakesTwoRoundTrips) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "round trips are a server's";
    issued("BK7", "U1", {p1});
    line("U1", {{"项目", QStringLiteral("物业费")}, {"金额", "100"}});
    issued("BK7", "U2", {p1});
    testsupport::PgProxy relay(connectionString());
    conn().open(relay.connectionString());
    relay.resetRoundTrips();
    int trips = -1;
    withWindow([&](frm票据查询& w) {
        trips = relay.roundTrips();
        EXPECT_EQ(entries(w), (QStringList{"U1 (已使用)", "U2 (已使用)"}));
        EXPECT_EQ(w.List1->currentRow(), 0);
        EXPECT_EQ(w.Combo2->count(), 2);
        EXPECT_EQ(w.Combo3->count(), 2);
        ASSERT_EQ(w.MSFlexGrid1->rows(), 2);
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, frm票据查询::ColItem), QStringLiteral("物业费"));
        w.Command4->click();
    });
    conn().open(connectionString());
    EXPECT_EQ(trips, 2);
    std::printf("bill query: round_trips=%d\n", trips);
}

TEST_F(BillQueryWindow, VoidReopenAndConfirmAsTheUserDoesThem) {
    issued("BK7", "U1", {p1, q1});
    issued("BK7", "P1", {p1}, {{"收款日期", kNull}, {"收款人", kNull}, {"收款方式", kNull}, {"预开", 1}});
    issued("BK7", "R1", {p2});
    issued("BK7", "X1", {p2}, {{"内换日期", QDate(2024, 4, 1)}});
    row(QStringLiteral("票据开票数据"), {{"入库单编号", "BK7"}, {"票据编号", "R1"}, {"项目", QStringLiteral("物业费")}});

    withWindow([&](frm票据查询& w) {
        Boxes boxes;
        // Void with the reason emptied: the bill's receipt date is the void date.
        select(w, "U1");
        w.Combo1->setCurrentText(QString());
        boxes.expect(QStringLiteral("确定要作废 U1 (已使用) 这张票票吗？"), Answer::Yes);
        w.Command1->click();
        EXPECT_EQ(w.List1->item(0)->text(), QStringLiteral("U1 (已作废)"));
        EXPECT_EQ(buttons(w).left(3), QStringLiteral("000"));
        EXPECT_EQ(one("SELECT 作废人 FROM 票据 WHERE 票据编号 = 'U1'"), QStringLiteral("张三"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = 'U1' AND 作废原因 IS NULL AND 作废日期 IS NOT NULL"), 1);
        EXPECT_EQ(recordFlags("U1", p1), QStringLiteral("1"));
        EXPECT_EQ(recordFlags("U1", q1), QStringLiteral("0"));

        // An exchanged bill is refused before the question.
        select(w, "X1");
        boxes.expect(QStringLiteral("票据已开出电子票，不允许作废！"));
        w.Command1->click();
        EXPECT_EQ(boxes.shown().back().title, QStringLiteral("系统提示"));

        // Confirmation: a payee first, then a date not before the issue day.
        select(w, "P1");
        w.DTPicker1->setValue(QDate(2024, 2, 29));
        boxes.expect(QStringLiteral("确认预开票据收款？\n收款日期为：2024-02-29"), Answer::Yes)
            .expect(QStringLiteral("请确定收款人"));
        w.Command2->click();
        w.Combo3->setCurrentIndex(w.Combo3->findText(QStringLiteral("李四")));
        boxes.expect(QStringLiteral("确认预开票据收款？"), Answer::Yes).expect(QStringLiteral("收款日期不能小于开票日期！"));
        w.Command2->click();
        EXPECT_EQ(boxes.shown().back().title, platform::programFileTitle());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = 'P1' AND 收款日期 IS NULL"), 1);
        w.DTPicker1->setValue(QDate(2024, 3, 1));
        w.Combo2->setCurrentIndex(w.Combo2->findText(QStringLiteral("现金")));
        boxes.expect(QStringLiteral("确认预开票据收款？"), Answer::Yes);
        w.Command2->click();
        EXPECT_EQ(w.List1->item(1)->text(), QStringLiteral("P1"));
        EXPECT_FALSE(w.Command2->isEnabled());
        EXPECT_FALSE(w.Picture2->isEnabled());
        EXPECT_EQ(w.ListedBills[1].receiptText, QStringLiteral("2024-03-01"));
        EXPECT_EQ(w.ListedBills[1].payee, QStringLiteral("李四"));
        EXPECT_EQ(one("SELECT 收款人 FROM 票据 WHERE 票据编号 = 'P1'"), QStringLiteral("李四"));
        EXPECT_EQ(one("SELECT 收款方式 FROM 票据 WHERE 票据编号 = 'P1'"), QStringLiteral("现金"));

        // Reopen empties the shown bill; a second press is refused.
        select(w, "R1");
        EXPECT_EQ(w.MSFlexGrid1->rows(), 2);
        boxes.expect(QStringLiteral("确定要重开票据吗？"), Answer::Yes);
        w.Command3->click();
        EXPECT_EQ(w.List1->item(2)->text(), QStringLiteral("R1 (未使用)"));
        EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
        EXPECT_EQ(w.Label2[0]->text(), QString());
        EXPECT_EQ(w.contractNumber(), QStringLiteral("C1"));
        EXPECT_EQ(w.Combo2->currentIndex(), -1);
        EXPECT_EQ(w.Combo3->currentIndex(), -1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = 'R1'"), 0);
        boxes.expect(QStringLiteral("确定要重开票据吗？"), Answer::Yes).expect(QStringLiteral("R1未开出，不能重开！"));
        w.Command3->click();
        w.Command4->click();
    });
}

// The reopen leaves the entry's record as it was loaded: selected again, the
// entry shows the record, the picker takes its receipt date, and the receipt
// strip stays off as it does for any received bill.
TEST_F(BillQueryWindow, AReopenedEntryKeepsItsRecordsReceiptDate) {
    issued("BK7", "R1", {p1});                                       // received 2024-03-02
    issued("BK7", "R2", {p1}, {{"收款日期", QDate(2024, 3, 5)}});
    withWindow([&](frm票据查询& w) {
        Boxes boxes;
        select(w, "R1");
        boxes.expect(QStringLiteral("确定要重开票据吗？"), Answer::Yes);
        w.Command3->click();
        ASSERT_EQ(w.List1->item(0)->text(), QStringLiteral("R1 (未使用)"));
        select(w, "R2");
        EXPECT_EQ(w.DTPicker1->date(), QDate(2024, 3, 5));
        select(w, "R1");
        EXPECT_EQ(w.DTPicker1->date(), QDate(2024, 3, 2));
        EXPECT_EQ(w.Label2[9]->text(), QStringLiteral("2024-03-02"));
        EXPECT_EQ(buttons(w), QStringLiteral("1000"));
        // The free bill may still be voided: the guard follows what the
        // reopen wrote, and the picker gives the void date.
        boxes.expect(QStringLiteral("确定要作废 R1 (未使用) 这张票票吗？"), Answer::Yes);
        w.Command1->click();
        EXPECT_EQ(w.List1->item(0)->text(), QStringLiteral("R1 (已作废)"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = 'R1' AND 作废日期 IS NOT NULL AND 开票日期 IS NULL"), 1);
        w.Command4->click();
    });
}

TEST_F(BillQueryWindow, ARowChangedByAnotherUserIsReportedNotOverwritten) {
    issued("BK7", "U1", {p1});
    withWindow([&](frm票据查询& w) {
        db::exec(QStringLiteral("UPDATE 票据 SET 税额凭证编号 = 'TV1' WHERE 票据编号 = 'U1'"));
        Boxes boxes;
        boxes.expect(QStringLiteral("确定要作废"), Answer::Yes).expect(QStringLiteral("票据U1已被其他用户修改"));
        w.Command1->click();
        EXPECT_EQ(w.List1->item(0)->text(), QStringLiteral("U1 (已使用)"));
        EXPECT_EQ(recordFlags("U1", p1), QStringLiteral("0"));
        boxes.expect(QStringLiteral("确定要作废"), Answer::No);
        w.Command1->click();
        w.Command4->click();
    });
}

TEST_F(BillQueryWindow, ABillWhoseLinesCannotBeReadSaysSoAndLeavesThePaneWhole) {
    issued("BK7", "00000004", {p1}, {{"付款人", QStringLiteral("丁公司")}, {"金额", "400"}, {"收款方式", kNull}});
    line("00000004", {{"项目", QStringLiteral("物业费")}, {"金额", "400"}});
    issued("BK7", "00000005", {p2},
           {{"付款人", QStringLiteral("戊公司")}, {"金额", "500"}, {"收款日期", QDate(2024, 3, 9)}, {"预开", 1}});
    line("00000005", {{"项目", QStringLiteral("水费")}, {"金额", "500"}});
    // Everything the pane shows, and the entry the list marks.
    const auto pane = [](const frm票据查询& w) {
        QStringList out{QString::number(w.List1->currentRow())};
        for (auto* l : w.Label2) out << l->text();
        const auto& g = *w.MSFlexGrid1;
        for (int r = 1; r < g.rows(); ++r)
            for (int c = 0; c < g.cols(); ++c) out << g.textMatrix(r, c);
        out << w.Combo1->currentText() << w.Combo2->currentText() << w.Combo3->currentText()
            << QString::number(w.Combo3->isEnabled()) << w.DTPicker1->date().toString(Qt::ISODate) << buttons(w);
        return out.join(u'|').toStdString();
    };
    std::unique_ptr<testsupport::PgProxy> relay;
    if (testsupport::usePostgres()) {
        relay = std::make_unique<testsupport::PgProxy>(connectionString());
        conn().open(relay->connectionString());
    }
    withWindow([&](frm票据查询& w) {
        select(w, "00000005");
        const std::string fifth = pane(w);
        ASSERT_TRUE(QString::fromStdString(fifth).contains(QStringLiteral("戊公司"))) << fifth;
        ASSERT_TRUE(QString::fromStdString(fifth).contains(QStringLiteral("水费"))) << fifth;
        select(w, "00000004");
        const std::string fourth = pane(w);
        ASSERT_TRUE(QString::fromStdString(fourth).contains(QStringLiteral("丁公司"))) << fourth;
        ASSERT_TRUE(QString::fromStdString(fourth).contains(QStringLiteral("物业费"))) << fourth;
        Boxes boxes;
        boxes.expect(db::readLostMessage());
        db::faults::cutAtStatement(1);
        select(w, "00000005");
        db::faults::cutAtStatement(0);
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(boxes.texts(), QStringList{db::readLostMessage()}) << "nothing was being saved";
        EXPECT_EQ(pane(w), fourth) << "the pane keeps the bill it showed, and the list goes back to it";

        if (relay) {
            // The server still out of reach: the new session is refused too.
            boxes.expect(QStringLiteral("重新连接也没有成功"));
            relay->refuseSessions(true);
            select(w, "00000005");
            relay->refuseSessions(false);
            ASSERT_EQ(boxes.shown().size(), 2u);
            EXPECT_TRUE(boxes.shown()[1].text.startsWith(QStringLiteral("没有读到数据，与数据库服务器的连接已中断，重新连接也没有成功：")))
                << boxes.shown()[1].text.toStdString();
            EXPECT_EQ(pane(w), fourth);
        }
        // The next click reads the bill over a new session.
        select(w, "00000005");
        EXPECT_EQ(pane(w), fifth);
        w.Command4->click();
    });
    if (relay) conn().open(connectionString());
}

// A click with the mouse shows the bill once: one read, and with the server
// out of reach one box, not a second for the same click.
TEST_F(BillQueryWindow, AClickOnABillReadsItOnce) {
    issued("BK7", "00000004", {p1}, {{"付款人", QStringLiteral("丁公司")}, {"金额", "400"}});
    line("00000004", {{"项目", QStringLiteral("物业费")}, {"金额", "400"}});
    issued("BK7", "00000005", {p2}, {{"付款人", QStringLiteral("戊公司")}, {"金额", "500"}});
    line("00000005", {{"项目", QStringLiteral("水费")}, {"金额", "500"}});
    withWindow([&](frm票据查询& w) {
        const auto click = [&](const QString& number) {
            for (int i = 0; i < w.ListedBills.size(); ++i) {
                if (w.ListedBills[i].number != number) continue;
                const QRect at = w.List1->visualItemRect(w.List1->item(i));
                QTest::mouseClick(w.List1->viewport(), Qt::LeftButton, {}, at.center());
                return;
            }
            ADD_FAILURE() << "not listed: " << number.toStdString();
        };
        select(w, "00000004");
        db::faults::cutAtStatement(0);
        click("00000005");
        EXPECT_EQ(db::faults::statementsSent(), 1) << "the bill's lines were read more than once for one click";
        EXPECT_TRUE(w.Label2[0]->text().contains(QStringLiteral("戊公司")));
        Boxes boxes;
        boxes.expect(db::readLostMessage());
        db::faults::cutAtStatement(1);
        click("00000004");
        db::faults::cutAtStatement(0);
        EXPECT_EQ(boxes.texts(), QStringList{db::readLostMessage()}) << "one click, one box";
        EXPECT_TRUE(w.Label2[0]->text().contains(QStringLiteral("戊公司")));
        w.Command4->click();
    });
}

TEST_F(BillQueryWindow, TheElectronicInvoiceOfAnExchangedBillOpensOnlyAtAWebAddress) {
    const QList<std::tuple<QString, QVariant, QVariant>> replaced{
        {"E1", "https://inv.example/1.pdf", "https://inv.example/1"},
        {"E2", kNull, "http://sp.example/2"},
        {"E3", kNull, kNull},
        {"E4", "file:///etc/passwd", kNull},
        {"E6", "", kNull},
    };
    for (const auto& [number, pdf, sp] : replaced) {
        issued("BK7", number, {p1}, {{"内换日期", QDate(2024, 4, 1)}});
        bill(QStringLiteral("PC小票"), u'R' + number,
             {{"被换票入库单编号", "BK7"}, {"被换票票据编号", number}, {"PDFURL", pdf}, {"SPURL", sp}});
    }
    issued("BK7", "E5", {p1});

    withWindow([&](frm票据查询& w) {
        testsupport::ShellCalls shell;
        Boxes boxes;
        auto view = [&](const char* number) {
            select(w, QString::fromLatin1(number));
            w.Command14->click();
        };
        view("E1");
        view("E2");
        ASSERT_EQ(shell.calls().size(), 2u);
        EXPECT_EQ(shell.calls()[0].target, QStringLiteral("https://inv.example/1.pdf"));
        EXPECT_EQ(shell.calls()[1].target, QStringLiteral("http://sp.example/2"));

        boxes.expect(QStringLiteral("无发票下载地址！"));
        view("E3");
        boxes.expect(QStringLiteral("file:///etc/passwd"));
        view("E4");
        view("E6");  // an empty address: nothing opens, nothing is said
        boxes.expect(QStringLiteral("错误码: 0 错误描述: "));
        view("E5");  // not exchanged: no invoice replaced it
        for (const auto& b : boxes.shown()) EXPECT_EQ(b.title, QStringLiteral("系统提示"));
        EXPECT_EQ(shell.calls().size(), 2u);
        w.Command4->click();
    });
}

class Reissue : public BillQueryWindow {
protected:
    void SetUp() override {
        BillQueryWindow::SetUp();
        server.setHandler([this](const testsupport::HttpServer::Request& r) {
            // The window waits with its buttons off.
            if (auto* w = platform::loadedForm<frm票据查询>()) buttonsDuringWait << w->Command4->isEnabled();
            testsupport::HttpServer::Reply reply;
            reply.status = status;
            reply.body = this->reply;
            if (!location.isEmpty()) reply.headers = {{"Location", location}};
            return reply;
        });
        row("系统设置表", {{"名称", QStringLiteral("电子发票PC开票接口")}, {"值", server.url("/pc")}});
        row("系统设置表", {{"名称", QStringLiteral("Tolvenu电子发票PC接口")}, {"值", server.url("/tv")}});
        issued(QStringLiteral("PC小票"), "T01&a=1", {p1});
        issued(QStringLiteral("Tolvenu01"), "V0001", {p1});
        issued("BK7", "N1", {p1});
    }
    static int logRows() { return count("SELECT COUNT(*) FROM API日志记录"); }
    static QString question(const QString& book, const QString& number) {
        return QStringLiteral("您确定要为\n【") + book + u' ' + number + QStringLiteral("】\n补开电子发票吗？");
    }

    testsupport::HttpServer server;
    int status = 200;
    QByteArray reply;
    QByteArray location;
    QList<bool> buttonsDuringWait;
};

TEST_F(Reissue, AnElectronicBillIsRequestedAgainAtItsBooksAddress) {
    withWindow([&](frm票据查询& w) {
        Boxes boxes;
        // A paper bill: the button does nothing.
        select(w, "N1");
        w.Command13->click();
        EXPECT_TRUE(server.requests().isEmpty());

        // Refused by the service: logged, and the button stays for another try.
        select(w, "T01&a=1");
        reply = "{\"code\":\"300\",\"msg\":\"fail\"}";
        boxes.expect(question(QStringLiteral("PC小票"), "T01&a=1"), Answer::Yes)
            .expect(QStringLiteral("电子发票补开请求失败，请重新补开！"));
        w.Command13->click();
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].path, QByteArray("/pc"));
        EXPECT_EQ(server.requests()[0].body, QByteArray("pjbh=T01%26a%3D1"));
        EXPECT_TRUE(w.Command13->isEnabled());
        db::Query log(QStringLiteral("SELECT operation, requestUrl, method, params, result, create_date FROM API日志记录"));
        log.exec();
        ASSERT_TRUE(log.next());
        EXPECT_EQ(log.text(0), QStringLiteral("PC合同补开票"));
        EXPECT_EQ(log.text(1), server.url("/pc"));
        EXPECT_EQ(log.text(2), QStringLiteral("POST"));
        EXPECT_EQ(log.text(3), QStringLiteral("pjbh=T01%26a%3D1  CzyDH=E1"));
        EXPECT_EQ(log.text(4), QString::fromLatin1(reply));
        EXPECT_EQ(log.dateTime(5).date(), QDate::currentDate());

        // Accepted: nothing logged, the button goes off.
        select(w, "V0001");
        reply = "{\"code\":100,\"msg\":\"ok\"}";
        boxes.expect(question(QStringLiteral("Tolvenu01"), "V0001"), Answer::Yes)
            .expect(QStringLiteral("电子发票补开请求成功！"));
        w.Command13->click();
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_EQ(server.requests()[1].path, QByteArray("/tv"));
        EXPECT_EQ(server.requests()[1].body, QByteArray("pjbh=V0001"));
        EXPECT_FALSE(w.Command13->isEnabled());
        EXPECT_EQ(logRows(), 1);
        EXPECT_EQ(buttonsDuringWait, (QList<bool>{false, false}));
        EXPECT_TRUE(w.Command4->isEnabled());
        for (const auto& b : boxes.shown()) EXPECT_EQ(b.title, QStringLiteral("系统提示"));

        // Answering No sends nothing.
        boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::No);
        w.Command13->setEnabled(true);
        w.Command13->click();
        EXPECT_EQ(server.requests().size(), 2);
        w.Command4->click();
    });
}

TEST_F(Reissue, AReplyWithACodeIsJudgedByTheCodeAlone) {
    const QByteArray refused = "{\"code\":200,\"msg\":\"单据1001已存在\"}";
    withWindow([&](frm票据查询& w) {
        Boxes boxes;
        select(w, "V0001");
        reply = refused;
        boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::Yes).expect(QStringLiteral("请重新补开"));
        w.Command13->click();
        EXPECT_EQ(logRows(), 1);
        reply = "{\"code\":100}";
        boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::Yes).expect(QStringLiteral("请求成功"));
        w.Command13->click();
        EXPECT_EQ(logRows(), 1);
        w.Command4->click();
    });
}

TEST_F(Reissue, AnEmptyReplyOrATimeOutIsAFailureWithoutALogRow) {
    withWindow([&](frm票据查询& w) {
        Boxes boxes;
        select(w, "V0001");
        reply = "";
        boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::Yes).expect(QStringLiteral("请重新补开"));
        w.Command13->click();

        platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"),
                              QStringLiteral("1"));
        server.neverAnswer();
        // One box says what failed and why.
        boxes.clear();
        boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::Yes).expect(QStringLiteral("请重新补开"));
        w.Command13->click();
        ASSERT_EQ(boxes.shown().size(), 2u) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(boxes.shown()[1].text.contains(QStringLiteral("超时"))) << boxes.shown()[1].text.toStdString();
        platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("HTTP"), QStringLiteral("TimeoutSeconds"),
                              QString());
        EXPECT_EQ(logRows(), 0);
        EXPECT_TRUE(w.Command13->isEnabled());
        EXPECT_TRUE(w.Command4->isEnabled());

        // Without the address setting the reissue ends in its error box.
        db::exec(QStringLiteral("DELETE FROM 系统设置表"));
        boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::Yes).expect(QStringLiteral("错误码: 0 错误描述: "));
        w.Command13->click();
        w.Command4->click();
    });
}

TEST_F(Reissue, AnErrorPageOrARedirectIsAFailureAndItsLogRowIsBounded) {
    testsupport::HttpServer elsewhere;
    elsewhere.setReply(200, "{\"code\":\"100\"}");
    withWindow([&](frm票据查询& w) {
        Boxes boxes;
        select(w, "V0001");
        const auto reissue = [&] {
            boxes.expect(QStringLiteral("补开电子发票吗？"), Answer::Yes).expect(QStringLiteral("请重新补开"));
            w.Command13->click();
            EXPECT_TRUE(boxes.allShown());
            EXPECT_TRUE(w.Command13->isEnabled());
        };
        // A gateway's error page that names the host 10.0.0.100.
        status = 502;
        reply = "<html><body>502 Bad Gateway: 10.0.0.100</body></html>";
        reissue();
        EXPECT_EQ(logRows(), 1);

        // A 2xx answer that is a portal's page, or a JSON object without a
        // code whose message mentions 100: refusals, logged.
        status = 200;
        for (const QByteArray& page : {QByteArray("<html><head><style>div{width:100%}</style></head><body>登录</body></html>"),
                                       QByteArray("{\"errcode\":\"500\",\"msg\":\"今日请求超过100次\"}")}) {
            reply = page;
            reissue();
        }
        EXPECT_EQ(logRows(), 3);

        // A redirect to another host: not followed, whatever that host says.
        status = 307;
        reply = "moved";
        location = elsewhere.url(QStringLiteral("/pc")).toUtf8();
        reissue();
        EXPECT_TRUE(elsewhere.requests().isEmpty());
        location.clear();

        // A refusal of a million characters is logged as an excerpt.
        status = 200;
        reply = "{\"code\":\"300\",\"msg\":\"" + QByteArray(1000000, 'x') + "\"}";
        reissue();
        db::Query q(QStringLiteral("SELECT result FROM API日志记录 WHERE result LIKE ?"));
        q.bind(QStringLiteral("{\"code\":\"300\"%")).exec();
        ASSERT_TRUE(q.next());
        const QString logged = q.text(0);
        EXPECT_LT(logged.size(), 2 * Module1::kLogExcerptChars);
        EXPECT_TRUE(logged.startsWith(QStringLiteral("{\"code\":\"300\"")));
        w.Command4->click();
    });
}

TEST_F(BillQueryWindow, TheShellGetsAnInvoiceAddressExactlyAsItWasChecked) {
    struct Case {
        const char* number;
        QString address;
        QString opened;  // what the shell gets; empty: refused with a box
    };
    const QList<Case> cases = {
        {"A1", "HTTPS://Inv.Example/a%20b.pdf", "https://inv.example/a%20b.pdf"},
        {"A2", "http://inv.example/6 7.pdf", ""},
        {"A3", " https://inv.example/a.pdf", ""},
        {"A4", "https://inv.example/a.pdf\r\n", ""},
        {"A5", "https://inv.example/a.pdf\nfile:///etc/passwd", ""},
        {"A6", "http://user:pass@inv.example/a.pdf", ""},
        {"A7", "ftp://inv.example/a.pdf", ""},
        {"A8", "https://inv.example/a.pdf\t", ""},
    };
    for (const Case& c : cases) {
        issued("BK7", c.number, {p1}, {{"内换日期", QDate(2024, 4, 1)}});
        bill(QStringLiteral("PC小票"), u'R' + QString::fromLatin1(c.number),
             {{"被换票入库单编号", "BK7"}, {"被换票票据编号", c.number}, {"PDFURL", c.address}});
    }
    withWindow([&](frm票据查询& w) {
        for (const Case& c : cases) {
            testsupport::ShellCalls shell;
            Boxes boxes;
            if (c.opened.isEmpty()) boxes.expect(QStringLiteral("不能打开"));
            select(w, QString::fromLatin1(c.number));
            w.Command14->click();
            EXPECT_TRUE(boxes.allShown()) << c.number;
            ASSERT_EQ(shell.calls().size(), c.opened.isEmpty() ? 0u : 1u) << c.number;
            if (!c.opened.isEmpty()) EXPECT_EQ(shell.calls()[0].target, c.opened) << c.number;
        }
        w.Command4->click();
    });
}

}  // namespace
