// A newcomer's walk on the demonstration organisation, from an empty
// database: the set-up with the demo, log-in as 1001, a receipt against a
// service contract on a program-numbered bill printed into a PDF file and
// found in the bill query, a payment form for a supply contract, and both in
// the receipt/payment statistics; and the VAT invoice path of 1004 as the
// README walks it, the invoicing software played by hand.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QStringEncoder>
#include <QThread>
#include <QTreeWidget>
#include <thread>

#include "app/child_windows.h"
#include "app/setup_database.h"
#include "billquery/frm票据查询.h"
#include "bills/frm增值税发票打印.h"
#include "bills/frm开票项目设置.h"
#include "bills/frm自定义票据打印.h"
#include "common/amount_chinese.h"
#include "contract/frm合同信息.h"
#include "contractlist/contract_list_query.h"
#include "contractlist/frm合同管理.h"
#include "db/query.h"
#include "frame_fixture.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "receipts/frm合同收款.h"
#include "statistics/Frm合同到期提醒.h"
#include "statistics/frm合同收付款统计.h"
#include "support/platform_fakes.h"
#include "values/values.h"
#include "support/poll_until.h"
#include "support/wait_margin.h"

namespace {

using platform::Answer;
using testsupport::Boxes;
using testsupport::Modals;

// The user reaches only what the window shows and lets them use: a step
// out of order (a control on a panel not yet shown) fails the walk.
void reachable(QWidget* control, const char* what) {
    ASSERT_TRUE(control->isVisible()) << what << " is not on the screen";
    ASSERT_TRUE(control->isEnabled()) << what << " is disabled";
}

void press(QAbstractButton* button) {
    ASSERT_NO_FATAL_FAILURE(reachable(button, button->text().toStdString().c_str()));
    button->click();
}

void choose(platform::ComboBox* combo, const QString& text) {
    ASSERT_NO_FATAL_FAILURE(reachable(combo, text.toStdString().c_str()));
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// Types into a box key by key, as the README's reader does.
void type(QWidget* box, const QString& text) {
    ASSERT_NO_FATAL_FAILURE(reachable(box, "the box typed into"));
    QTest::keyClicks(box, text);
}

// Ticks a month of the receipt window by its 选择 cell, types the amount
// received into the box that opens there and presses Enter.
void tickMonth(frm合同收款& w, int row, const QString& amount) {
    ASSERT_EQ(w.MSFlexGrid1->textMatrix(0, 1).trimmed(), QStringLiteral("选择"));
    w.MSFlexGrid1->clickCell(row, 1);
    ASSERT_NO_FATAL_FAILURE(type(w.Text2, amount));
    QTest::keyClick(w.Text2, Qt::Key_Return);
    EXPECT_FALSE(w.Text2->isVisible()) << "the amount typed was not taken: " << w.Text2->text().toStdString();
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(row, 6), amount);
}

int rowWith(const platform::FlexGrid& grid, int col, const QString& text) {
    for (int r = 1; r < grid.rows(); ++r)
        if (grid.textMatrix(r, col) == text) return r;
    return -1;
}

Decimal amountOf(const QString& text) {
    const auto d = Decimal::parse(text);
    return d ? *d : Decimal(-1);
}

class DemoWalk : public FrameTest {
protected:
    // The contract list of every department, with the contract's row chosen
    // and its receipt or payment button pressed.
    void handle(const QString& number) {
        auto* list = platform::loadedForm<frm合同管理>();
        ASSERT_NE(list, nullptr);
        if (!list->Check1->isChecked()) list->Check1->click();
        const int row = rowWith(*list->MSFlexGrid1, contractlist::ColNumber, number);
        ASSERT_GT(row, 0) << number.toStdString();
        list->MSFlexGrid1->clickCell(row, 1);
        list->Command7->click();
    }
};

}  // namespace

TEST_F(DemoWalk, AReceiptOnAProgramNumberedBillAndAPaymentFormShowInTheStatistics) {
    ASSERT_NO_FATAL_FAILURE(logInToTheDemo(QStringLiteral("1001")));
    // The expiry reminder greets the user with the contract ending within
    // sixty days.
    auto* reminder = platform::loadedForm<Frm合同到期提醒>();
    ASSERT_NE(reminder, nullptr);
    EXPECT_EQ(reminder->MSFlexGrid2->rows(), 2);
    EXPECT_EQ(rowWith(*reminder->MSFlexGrid2, 2, QStringLiteral("WY-00000002")), 1);
    mainWindow()->menu(QStringLiteral("合同信息"))->trigger();

    // The receipt: the first open month of the service contract, 10000 on
    // the head office's program-numbered receipt, paid by transfer, printed
    // into a PDF file as the print dialog's "print to file" leaves it.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir pdfDir;
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    platform::PrinterSetup toFile;
    toFile.pdfPath = pdfDir.filePath(QStringLiteral("收款收据.pdf"));
    platform::setCurrentPrinterSetup(toFile);
    QString billKey;
    QStringList queriedBills, queriedLines;
    QString queriedPayer;
    {
        Boxes boxes;
        boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
        Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = dynamic_cast<frm合同收款&>(f);
            const int open = rowWith(*w.MSFlexGrid1, 4, QStringLiteral("0.00"));
            ASSERT_EQ(open, 6);
            ASSERT_NO_FATAL_FAILURE(tickMonth(w, open, QStringLiteral("10000")));
            press(w.Command5);  // 收款处理
            choose(w.Combo2, QStringLiteral("SJ01 收款收据"));
            press(w.Command8);
            QTreeWidgetItem* item = w.TreeView3->node(QStringLiteral("XF01"));
            ASSERT_NE(item, nullptr);
            emit w.TreeView3->itemClicked(item, 0);
            choose(w.Combo1, QStringLiteral("转账"));
            press(w.Command16);
            billKey = frm合同收款::tagOf(w.Command16);
            EXPECT_EQ(w.MSFlexGrid1->textMatrix(open, 4), QStringLiteral("10000.00"));
            w.Command3->click();  // 已开票据查询
            w.Command4->click();
        });
        modals.then([&](platform::Form& f) { dynamic_cast<frm自定义票据打印&>(f).Command1->click(); });
        modals.then([&](platform::Form& f) {
            auto& q = dynamic_cast<frm票据查询&>(f);
            for (int i = 0; i < q.List1->count(); ++i) queriedBills << q.List1->item(i)->text();
            queriedPayer = q.Label2[0]->text();
            for (int r = 1; r < q.MSFlexGrid1->rows(); ++r)
                queriedLines << q.MSFlexGrid1->textMatrix(r, 0) + u'|' + q.MSFlexGrid1->textMatrix(r, 5);
            q.Command4->click();
        });
        handle(QStringLiteral("WY-00000001"));
        EXPECT_TRUE(modals.allUsed());
        EXPECT_TRUE(boxes.allShown());
    }
    platform::setCurrentPrinterSetup(before);
    EXPECT_EQ(billKey, QStringLiteral("SJ01,00000001"));
    const QString printed = [&] {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), toFile.pdfPath,
                                              QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(testsupport::kProcessNetMs));
        return QString::fromUtf8(p.readAllStandardOutput());
    }();
    EXPECT_TRUE(printed.contains(QStringLiteral("阳光花园业主委员会"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(Module1::AmountToChinese(QStringLiteral("10000.00")))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("00000001"))) << printed.toStdString();
    // The bill query of the contract lists the bill, with its payer and line.
    EXPECT_TRUE(queriedBills.contains(QStringLiteral("00000001 (已使用)"))) << queriedBills.join(u' ').toStdString();
    EXPECT_EQ(queriedPayer, QStringLiteral("阳光花园业主委员会"));
    EXPECT_EQ(queriedLines.size(), 1) << queriedLines.join(u' ').toStdString();
    EXPECT_TRUE(queriedLines.value(0).endsWith(QStringLiteral("|10000.00"))) << queriedLines.join(u' ').toStdString();
    EXPECT_EQ(sqlText(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'SJ01' AND 票据编号 = '00000001'")),
              QStringLiteral("1"));

    // The payment: the supply contract's due quarter against the supplier's
    // invoice, along the office's approval path.
    {
        Boxes boxes;
        boxes.expect(QStringLiteral("合同付款提交审批成功！"));
        Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = dynamic_cast<frm合同付款处理&>(f);
            EXPECT_EQ(w.Text1->text(), QStringLiteral("6000.00"));
            EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("预算"));
            EXPECT_EQ(w.Combo3->currentText(), QStringLiteral("采购费"));
            w.Text4->setText(QStringLiteral("FP-DEMO-2"));
            w.Text12->setText(QStringLiteral("5309.73"));
            w.Text13->setText(QStringLiteral("690.27"));
            w.Command1->click();
            w.Command2->click();
        });
        handle(QStringLiteral("CG-00000004"));
        EXPECT_TRUE(modals.allUsed());
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(sqlText(QStringLiteral("SELECT COUNT(*) FROM 报销单表 WHERE 合同编号 = 'CG-00000004'")), QStringLiteral("2"));

    // Both in the statistics of the office over two years around today.
    mainWindow()->menu(QStringLiteral("合同收付款统计"))->trigger();
    auto* stats = platform::loadedForm<frm合同收付款统计>();
    ASSERT_NE(stats, nullptr);
    const QDate today = QDate::currentDate();
    auto run = [&](int tab) {
        stats->Command5->click();
        stats->SSTab1->setCurrentIndex(tab);
        stats->DTPicker1->setValue(today.addYears(-1));
        stats->DTPicker2->setValue(today.addYears(1));
        platform::KeyedTree::setChecked(stats->TreeView1->node(QStringLiteral("$0201")), true);
        stats->Command1->click();
    };
    run(0);
    const int receipt = rowWith(*stats->MSFlexGrid1, 1, QStringLiteral("WY-00000001"));
    ASSERT_GT(receipt, 0);
    EXPECT_EQ(amountOf(stats->MSFlexGrid1->textMatrix(receipt, 9)), Decimal(60000));
    run(1);
    const int payment = rowWith(*stats->MSFlexGrid2, 1, QStringLiteral("CG-00000004"));
    ASSERT_GT(payment, 0);
    EXPECT_EQ(amountOf(stats->MSFlexGrid2->textMatrix(payment, 9)), Decimal(12000));
}

TEST_F(DemoWalk, EveryDemoContractOpensInTheRecordWithoutAComplaint) {
    ASSERT_NO_FATAL_FAILURE(logInToTheDemo(QStringLiteral("1004")));
    mainWindow()->menu(QStringLiteral("合同信息"))->trigger();
    auto* list = platform::loadedForm<frm合同管理>();
    ASSERT_NE(list, nullptr);
    // The project manager's office holds them all; every state.
    list->Command6->click();
    list->Option2->click();
    list->Command1->click();
    ASSERT_EQ(list->MSFlexGrid1->rows(), 8);
    for (int r = 1; r < list->MSFlexGrid1->rows(); ++r) {
        const QString number = list->MSFlexGrid1->textMatrix(r, contractlist::ColNumber);
        SCOPED_TRACE(number.toStdString());
        list->MSFlexGrid1->clickCell(r, 1);
        list->Command2->click();
        auto* record = platform::loadedForm<Frm合同信息>();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->text1(1), number);
        record->Command6->click();

        // Its receipt or payment window opens with the contract's plan.
        Modals modals;
        modals.then([&](platform::Form& f) {
            if (auto* receipt = dynamic_cast<frm合同收款*>(&f)) {
                EXPECT_GT(receipt->MSFlexGrid1->rows(), 1);
                receipt->Command4->click();
            } else {
                auto& payment = dynamic_cast<frm合同付款处理&>(f);
                EXPECT_GT(payment.MSFlexGrid1->rows(), 1);
                payment.Command2->click();
            }
        });
        list->MSFlexGrid1->clickCell(r, 1);
        list->Command7->click();
        EXPECT_TRUE(modals.allUsed());
    }
}

// The README's walk for 1004, step by step in its order, through the
// controls it names.
TEST_F(DemoWalk, The1004VatPathEndsWithTheReportedInvoiceLocatedInTheOfficesBook) {
    ASSERT_NO_FATAL_FAILURE(logInToTheDemo(QStringLiteral("1004")));
    // Step 2: the log-in opens the expiry reminder, not the list; the list
    // is opened from its menu.
    EXPECT_NE(platform::loadedForm<Frm合同到期提醒>(), nullptr);
    EXPECT_EQ(platform::loadedForm<frm合同管理>(), nullptr);
    mainWindow()->menu(QStringLiteral("合同信息"))->trigger();
    auto* list = platform::loadedForm<frm合同管理>();
    ASSERT_NE(list, nullptr);
    // The list opens on the office's contracts in force; the others need
    // 合同筛选.
    QStringList shown, states;
    for (int r = 1; r < list->MSFlexGrid1->rows(); ++r) {
        shown << list->MSFlexGrid1->textMatrix(r, contractlist::ColNumber);
        states << list->MSFlexGrid1->textMatrix(r, contractlist::ColState);
    }
    EXPECT_EQ(shown.size(), 3) << shown.join(u' ').toStdString();
    EXPECT_EQ(states.filter(QStringLiteral("履行中")).size(), states.size()) << states.join(u' ').toStdString();
    EXPECT_EQ(list->Check1->isChecked(), false);
    list->Command6->click();  // 合同筛选
    list->Option2->click();   // 全部(合同较多时会影响速度)
    list->Command1->click();  // 确定
    QStringList all;
    for (int r = 1; r < list->MSFlexGrid1->rows(); ++r)
        all << list->MSFlexGrid1->textMatrix(r, contractlist::ColState);
    all.removeDuplicates();
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("审批中"), QStringLiteral("审批通过"), QStringLiteral("履行中"),
                                QStringLiteral("已中止"), QStringLiteral("未提交")}))
        << all.join(u' ').toStdString();

    QTemporaryDir exchange;
    const QStringList names{QStringLiteral("export"), QStringLiteral("back"), QStringLiteral("backup"),
                            QStringLiteral("manual")};
    for (const QString& n : names) QDir(exchange.path()).mkdir(n);
    const QString document = exchange.filePath(QStringLiteral("export/100000001.XML"));
    const QString reply = exchange.filePath(QStringLiteral("back/100000001_开票结果.txt"));
    QString located, locatedBook, billKey;
    Boxes boxes;
    boxes.expect(QStringLiteral("您选择了01 增值税普通发票"), Answer::No).expect(QStringLiteral("请核对票据入库单编号"));
    Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm合同收款&>(f);
        const int open = rowWith(*w.MSFlexGrid1, 4, QStringLiteral("0.00"));
        ASSERT_GT(open, 0);
        // Step 3: the bill panel shows once a month is ticked and 收款处理
        // pressed; its 开票项目设置 sets the office's folders.
        EXPECT_FALSE(w.Command22->isVisible()) << "开票项目设置 shows before the panel";
        ASSERT_NO_FATAL_FAILURE(tickMonth(w, open, QStringLiteral("10000")));
        press(w.Command5);   // 收款处理
        press(w.Command22);  // 开票项目设置
        // Closing it clears the ticks and hides the panel.
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_FALSE(w.MSFlexGrid1->isTicked(open, 1));
        // Step 4: the month ticked again, the bill's type, item and payment.
        ASSERT_NO_FATAL_FAILURE(tickMonth(w, open, QStringLiteral("10000")));
        press(w.Command5);  // 收款处理
        choose(w.Combo2, QStringLiteral("01 增值税普通发票"));
        press(w.Command8);  // ▼
        ASSERT_NO_FATAL_FAILURE(reachable(w.TreeView3, "the item list"));
        QTreeWidgetItem* item = w.TreeView3->node(QStringLiteral("XF01"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0).contains(QStringLiteral("物业服务费")), true) << item->text(0).toStdString();
        emit w.TreeView3->itemClicked(item, 0);
        choose(w.Combo1, QStringLiteral("转账"));
        // Step 5. A VAT invoice keeps the window's no-print setting, ticked at first.
        ASSERT_TRUE(w.Check6->isChecked());
        press(w.Check6);     // 无需打印票据
        press(w.Command16);  // 票据打印
        billKey = frm合同收款::tagOf(w.Command16);
        w.Command4->click();
    });
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm开票项目设置&>(f);
        choose(w.Combo1, QStringLiteral("GL01 阳光花园管理处"));
        w.Label2[1]->click();  // 接口文件目录设置
        for (int i = 0; i < 4; ++i) {
            ASSERT_NO_FATAL_FAILURE(type(w.Text2[i], QDir::toNativeSeparators(exchange.filePath(names[i]))));
        }
        press(w.Command5);  // 保存
        press(w.Command2);  // 退出
    });
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm增值税发票打印&>(f);
        w.replyWait = std::chrono::milliseconds(5000);
        choose(w.Combo1, QStringLiteral("01 增值税普通发票"));
        std::thread software([&] {
            (void)testsupport::pollUntil([&] { return QFile::exists(document); });
            QFile r(reply + QStringLiteral(".part"));
            if (r.open(QIODevice::WriteOnly))
                r.write(QStringEncoder("GBK").encode(QStringLiteral("开票结果：成功：1，0，00000001\r\n")));
            r.close();
            QFile::rename(reply + QStringLiteral(".part"), reply);
        });
        press(w.Command1);  // 批量导出文件
        software.join();
        located = w.Text1->text();
        locatedBook = w.Combo2->currentText();
        press(w.Command2);  // 打印完成
    });
    const int row = rowWith(*list->MSFlexGrid1, contractlist::ColNumber, QStringLiteral("WY-00000001"));
    ASSERT_GT(row, 0);
    list->MSFlexGrid1->clickCell(row, 1);
    EXPECT_EQ(list->Command7->text(), QStringLiteral("合同收款处理"));
    press(list->Command7);
    EXPECT_TRUE(modals.allUsed());
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(located, QStringLiteral("00000001"));
    EXPECT_EQ(locatedBook, QStringLiteral("RK0002"));
    EXPECT_TRUE(billKey.startsWith(QStringLiteral("RK0002,00000001"))) << billKey.toStdString();
    EXPECT_EQ(sqlText(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'RK0002' AND 票据编号 = '00000001'")),
              QStringLiteral("1"));
}
