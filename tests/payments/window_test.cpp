// The payment window opened from the contract list's hand-off and driven as
// a user drives it.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include "common/session.h"
#include "contractlist/hand_offs.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "payment_window_fixture.h"
#include "support/pg_proxy.h"
#include "support/platform_fakes.h"

using namespace payseed;
using platform::Answer;

// Drives the payment window over a seeded contract and checks both what it shows and what it
// stores. Each test passes a function to the fixture's open and works the controls inside it;
// checks on the tables follow once open has returned. The seeded plan has three rows: 100 fully
// paid, 300 with 50 paid and already due, and 600 not yet due, so many expected figures go back to
// the open balances 250 and 600. Message boxes are announced to a Boxes object before the action
// that raises them and checked afterwards.
class PaymentWindow : public PaymentWindowFixture {
protected:
    // Sends the press straight to the given box, so the box needs no focus. sendEvent handles the
    // event before it returns, which lets the event live on the stack and lets the next line check
    // the result.
    static void key(QWidget* box, int key, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &press);
    }
    // Setting the index from code does not emit activated in Qt, so it is emitted by hand for
    // handlers that wait for a user's choice. A text missing from the list gives index -1 and
    // leaves nothing selected.
    static void choose(platform::ComboBox* combo, const QString& text) {
        combo->setCurrentIndex(combo->findText(text));
        emit combo->activated(combo->currentIndex());
    }
    // Completes the entry for a bank transfer of what is ticked.
    static void complete(Window& w) {
        // The figures fit the row ticked at opening: invoice 200 plus tax 50 equals its balance of
        // 250.00. A test that changes one of them must keep that sum or expect a refusal.
        w.Text4->setText(QStringLiteral("FP001"));
        w.Text12->setText(QStringLiteral("200"));
        w.Text13->setText(QStringLiteral("50"));
        choose(w.Combo2, QStringLiteral("非预算"));
        // The subject code comes after the nature because choosing a nature can empty the subject
        // boxes, and a submission without a subject is refused.
        w.Text10->setText(QStringLiteral("6601"));
    }
};

TEST_F(PaymentWindow, OpeningShowsThePlanWithTheDueRowTickedAndTheDefaults) {
    open([&](Window& w) {
        EXPECT_EQ(w.windowTitle(), "合同付款处理");
        EXPECT_EQ(w.MSFlexGrid1->rows(), 4);
        // The texts run tick, date, planned, paid, balance, this payment. A row with nothing left
        // to pay gets neither a tick nor an amount.
        EXPECT_EQ(row(w, 1), "|" + values::formatDate(today.addMonths(-2)) + "|100.00|100.00|0.00|");
        EXPECT_EQ(row(w, 2), "+|" + values::formatDate(today.addMonths(-1)) + "|300.00|50.00|250.00|250.00");
        EXPECT_EQ(row(w, 3), "|" + values::formatDate(today.addMonths(1)) + "|600.00|0.00|600.00|");
        EXPECT_EQ(w.Text1->text(), "250.00");
        // Paid is 100 + 50 = 150 and outstanding is 250 + 600 = 850, taken over all three rows
        // whether ticked or not.
        EXPECT_EQ(w.Text3[3]->text(), "150.00");
        EXPECT_EQ(w.Text3[4]->text(), "850.00");
        EXPECT_EQ(w.Label4->text(), "含税金额");
        EXPECT_EQ(w.Text3[6]->text(), "13");
        EXPECT_EQ(w.Text19->text(), "13");
        EXPECT_EQ(w.Label1[39]->text(), "% (合同约定税率)");
        // Defaults from the contract's subject.
        EXPECT_EQ(w.Combo1->currentText(), "银行-网上银行");
        EXPECT_EQ(w.Combo2->currentText(), "预算");
        EXPECT_EQ(w.Combo3->count(), 2);
        EXPECT_EQ(w.Combo3->currentText(), "办公费");
        EXPECT_EQ(w.Text9->text(), "办公费用");
        EXPECT_EQ(w.Text10->text(), "6601");
        EXPECT_EQ(w.Text15->text(), "进项税");
        EXPECT_EQ(w.Text16->text(), "2221");
        // One handler entry per post; the user's last entry stays selected.
        EXPECT_EQ(w.Combo4->count(), 3);
        EXPECT_EQ(w.Combo4->currentIndex(), 2);
        EXPECT_EQ(w.Combo4->currentText(), "002 张三");
        EXPECT_EQ(w.Text17->text(), "支付保洁服务的合同款");
        EXPECT_EQ(w.Text18->text(), "进项税金");
        // A return to the window keeps what was entered.
        w.Text1->setText(QStringLiteral("1"));
        // A second activation must not load the contract again, which would put 250.00 back over
        // the typed 1.
        w.activate();
        EXPECT_EQ(w.Text1->text(), "1");
    });
}

// One window is used throughout, so each step starts from the ticks and amounts the step before it
// left behind.
TEST_F(PaymentWindow, TickingEditingAndAllocating) {
    open([&](Window& w) {
        auto& g = *w.MSFlexGrid1;
        g.clickCell(1, Window::ColTick);  // fully paid: nothing
        EXPECT_EQ(row(w, 1).left(1), "|");
        // Ticking fills in the row's whole balance and adds it to the total: 250 + 600 = 850.
        // Unticking row 2 below takes its 250 off again.
        g.clickCell(3, Window::ColTick);
        EXPECT_EQ(row(w, 3).section(u'|', -1), "600.00");
        EXPECT_EQ(w.Text1->text(), "850.00");
        g.clickCell(2, Window::ColTick);
        EXPECT_EQ(row(w, 2).left(1), "|");
        EXPECT_EQ(w.Text1->text(), "600.00");

        // The editor opens on a ticked row only; one cent over the balance is refused.
        g.clickCell(2, Window::ColDate);
        EXPECT_FALSE(w.Text2->isVisible());
        g.clickCell(3, Window::ColDate);
        ASSERT_TRUE(w.Text2->isVisible());
        w.Text2->setText(QStringLiteral("600.01"));
        {
            // The box appears while key is still running, so it has to be expected before the
            // press.
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("输入的付款金额大于余额，请核对！"));
            key(w.Text2, Qt::Key_Return);
            EXPECT_TRUE(boxes.allShown());
        }
        // A refusal keeps the editor open, which is why the next text can be set without clicking
        // the cell again.
        EXPECT_TRUE(w.Text2->isVisible());
        w.Text2->setText(QStringLiteral("120x"));
        {
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("本次付款金额“120x”不是数字"));
            key(w.Text2, Qt::Key_Return);
            EXPECT_TRUE(boxes.allShown());
        }
        EXPECT_TRUE(w.Text2->isVisible());
        w.Text2->setText(QStringLiteral("120.5"));
        key(w.Text2, Qt::Key_Return);
        EXPECT_FALSE(w.Text2->isVisible());
        // The cell keeps the text as it was typed, while the total box shows it with two places.
        EXPECT_EQ(row(w, 3).section(u'|', -1), "120.5");
        EXPECT_EQ(w.Text1->text(), "120.50");
        g.clickCell(3, Window::ColDate);
        w.Text2->setText(QStringLiteral("0"));
        key(w.Text2, Qt::Key_Return);
        // An amount of zero takes the tick away but stays in the cell as 0, unlike the empty cell
        // of a row unticked by a click.
        EXPECT_EQ(row(w, 3), "|" + values::formatDate(today.addMonths(1)) + "|600.00|0.00|600.00|0");

        // 分摊 spreads the amount over the open rows, earliest first.
        w.Text1->setText(QStringLiteral("300"));
        // Disabled by hand so that the check below shows the allocation enabling it.
        w.Command1->setEnabled(false);
        w.Command4->click();
        EXPECT_EQ(row(w, 2).section(u'|', -1), "250.00");
        EXPECT_EQ(row(w, 3).section(u'|', -1), "50.00");
        EXPECT_TRUE(w.isTicked(2) && w.isTicked(3));
        EXPECT_TRUE(w.Command1->isEnabled());
        {
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("付款金额超出合同支付余额，请检查！"));
            // The open balances add up to 850, so this is one cent too much.
            w.Text1->setText(QStringLiteral("850.01"));
            w.Command4->click();
            boxes.expect(QStringLiteral("类型不匹配"));
            w.Text1->setText(QStringLiteral("-"));
            w.Command4->click();
            EXPECT_TRUE(boxes.allShown());
        }
        // Neither refused allocation touched the grid: the split of 300 still stands.
        EXPECT_EQ(row(w, 3).section(u'|', -1), "50.00");
    });
}

TEST_F(PaymentWindow, AmountBoxesTakeEditingShortcutsAndCheckWhatIsPasted) {
    open([&](Window& w) {
        // Ctrl with a letter arrives with a control character as its text, numbered by the
        // letter's place in the alphabet: A is 1, V is 22. A check on typed characters meets that
        // character and must let it through.
        auto shortcut = [](QWidget* box, Qt::Key k, char16_t code) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier, QString(QChar(code)));
            QCoreApplication::sendEvent(box, &press);
        };
        w.Text1->clear();
        testsupport::Boxes boxes;  // no box for the shortcuts
        QGuiApplication::clipboard()->setText(QStringLiteral("250.5"));
        shortcut(w.Text1, Qt::Key_V, 22);
        EXPECT_EQ(w.Text1->text(), "250.5");
        shortcut(w.Text1, Qt::Key_A, 1);
        EXPECT_EQ(w.Text1->selectedText(), "250.5");
        // With the clipboard emptied first, the 250.5 found after Ctrl+C can only have come from
        // the copy.
        QGuiApplication::clipboard()->clear();
        shortcut(w.Text1, Qt::Key_C, 3);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "250.5");
        // The selection made by Ctrl+A still stands, so the cut takes the whole text and the undo
        // brings all of it back.
        shortcut(w.Text1, Qt::Key_X, 24);
        EXPECT_EQ(w.Text1->text(), "");
        shortcut(w.Text1, Qt::Key_Z, 26);
        EXPECT_EQ(w.Text1->text(), "250.5");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join(u'/').toStdString();

        // Pasted text with other characters is refused as typed text is.
        w.Text1->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("6000x"));
        boxes.expect(QStringLiteral("只能输入数字和小数点"));
        shortcut(w.Text1, Qt::Key_V, 22);
        EXPECT_TRUE(boxes.allShown());
        // The paste is refused whole; its leading digits 6000 are not kept.
        EXPECT_EQ(w.Text1->text(), "");
    });
}

TEST_F(PaymentWindow, ChoosingANatureClearsTheSubjectAndTheInvoiceWorksOutTheTax) {
    open([&](Window& w) {
        choose(w.Combo2, QStringLiteral("其他"));
        EXPECT_TRUE(w.Text9->text().isEmpty());
        EXPECT_TRUE(w.Text10->text().isEmpty());
        // A payment of 1130 against an invoice of 1000 leaves 130 of tax, which is 13 percent of
        // 1000.
        w.Text1->setText(QStringLiteral("1130"));
        w.Text12->setText(QStringLiteral("1000"));
        // Called directly because setText moves no focus and so would not set off the tax
        // calculation.
        w.Text12_LostFocus();
        EXPECT_EQ(w.Text12->text(), "1000.00");
        EXPECT_EQ(w.Text13->text(), "130.00");
        EXPECT_EQ(w.Text19->text(), "13.00");
        // No activated signal follows here, unlike in choose: the change of index alone must empty
        // the tax subject.
        w.Combo3->setCurrentIndex(w.Combo3->findText(QStringLiteral("差旅费")));
        EXPECT_TRUE(w.Text15->text().isEmpty());
        EXPECT_TRUE(w.Text16->text().isEmpty());
    });
}

TEST_F(PaymentWindow, ASubmittedPaymentIsSavedForApprovalAndThePlanReloads) {
    QTemporaryDir dir;
    const QString invoice = dir.filePath(QStringLiteral("发票.pdf"));
    {
        // The inner block closes the file, so its content is on disk before the window is given
        // the path.
        QFile f(invoice);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 invoice");
    }
    open([&](Window& w) {
        complete(w);
        {
            testsupport::FileDialogs dialogs;
            dialogs.answer(invoice);
            w.Command10->click();
        }
        // One row is the header. A failed ASSERT leaves only this lambda, so the table checks
        // after open would still run.
        ASSERT_EQ(w.MSFlexGrid4->rows(), 2);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("合同付款提交审批成功！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.Label2->text(), "状态：报销单保存完成！");
        EXPECT_FALSE(w.Command1->isEnabled());
        // The 250 joins the 50 already paid, giving 300 paid and nothing left, so the reloaded row
        // is no longer ticked.
        EXPECT_EQ(row(w, 2), "|" + values::formatDate(today.addMonths(-1)) + "|300.00|300.00|0.00|");
        EXPECT_EQ(w.Text3[4]->text(), "600.00");
        // What belonged to the saved payment is not offered for the next.
        EXPECT_EQ(w.Text4->text(), "");
        EXPECT_EQ(w.Text12->text(), "");
        EXPECT_EQ(w.Text13->text(), "");
        EXPECT_EQ(w.MSFlexGrid4->rows(), 1);
        EXPECT_EQ(w.Label1[21]->text(), QStringLiteral("资料 0 份"));
        // The choices that describe the payer's side stay for the next payment.
        EXPECT_EQ(w.Text10->text(), "6601");
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("非预算"));
        EXPECT_EQ(w.Text5->text(), QStringLiteral("甲公司"));
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 报销附件图片")), (QStringList{"1"}));
    // The first form saved gets serial 000001. The year is taken from the seed's today, so the
    // expectation holds in whatever year the test runs.
    const QString number = QStringLiteral("%1-0105-000001").arg(today.year());
    // The last argument gives the zero-based positions of the amount columns: 7 is 金额 here, and
    // the queries below pass 1 for 付款金额 and 0 for 余额.
    EXPECT_EQ(rows(QStringLiteral("SELECT 报销单编号, 部门代号, 部门类别编号, 报销类型, 报销费用类别, 付款方式, 制单人, 金额 FROM 报销单表"),
                   {}, {7}),
              (QStringList{number + "|0200|C1|非预算|办公费|银行-网上银行|张三|250.00"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 合同付款计划ID, 付款金额, 科目代号, 税金科目 FROM 合同付款记录 WHERE 凭证编号 = ?"), {number}, {1}),
              (QStringList{QStringLiteral("%1|250.00|6601|2221").arg(due)}));
    // 300 planned less the 50 and the 250 paid leaves 0.00.
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?"), {due}, {0}), (QStringList{"0.00"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 序号, 部门代号, 岗位代号 FROM 报销单审批路径 ORDER BY 序号")),
              (QStringList{"0|0200|HEAD", "1|0300|FIN"}));
    // The whole path is stored, but only its first step has an approval entry after the
    // submission.
    EXPECT_EQ(rows(QStringLiteral("SELECT 审批环节序号, 岗位代号 FROM 报销单审批")), (QStringList{"0|HEAD"}));
}

// Over a link, 确定 with its reconnection reads the server date once and
// sends the approval path's reads and the plan rows' claims together.
TEST_F(PaymentWindow, ASubmissionOverALinkTakesAtMostTwentyRoundTrips) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "round trips are a server's";
    testsupport::PgProxy relay(connectionString());
    // The connection is reopened through the relay, since only traffic that passes it is counted.
    conn().open(relay.connectionString());
    int trips = 0;
    open([&](Window& w) {
        complete(w);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("合同付款提交审批成功！"));
        // Reset after the window has loaded and been filled in, so the count covers the submission
        // alone.
        relay.resetRoundTrips();
        w.Command1->click();
        trips = relay.roundTrips();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    });
    // The shared connection goes back to the server itself before the relay is destroyed at the
    // end of the test.
    conn().open(connectionString());
    // Without this, a relay that saw no traffic would pass the upper limit with a count of 0.
    EXPECT_GT(trips, 0);
    EXPECT_LE(trips, 20);
    std::printf("确定: round_trips=%d\n", trips);
}

TEST_F(PaymentWindow, ThePaymentIsForTheContractTheWindowWasOpenedFor) {
    // The cursor starts in the amount box; what is typed while it stands on
    // the contract's own boxes changes none of them.
    open([&](Window& w) {
        EXPECT_EQ(w.focusWidget(), w.Text1);
        for (QLineEdit* box : w.Text3) {
            const QString before = box->text();
            box->setFocus();
            // Qt's digit keys are numbered consecutively, so '5' becomes Key_0 + 5. The Backspace
            // that follows would shorten the text if the box accepted edits.
            for (const char c : QByteArray("50000")) key(box, Qt::Key_0 + (c - '0'), QString(QChar(c)));
            key(box, Qt::Key_Backspace);
            EXPECT_EQ(box->text(), before);
        }
        complete(w);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("合同付款提交审批成功！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.Text3[0]->text(), "HT-1");
        EXPECT_EQ(row(w, 2), "|" + values::formatDate(today.addMonths(-1)) + "|300.00|300.00|0.00|");
    });
    EXPECT_EQ(rows(QStringLiteral("SELECT 合同编号 FROM 报销单表")), (QStringList{"HT-1"}));
}

TEST_F(PaymentWindow, AnAmountTypedWithoutEnterIsTakenHoweverTheEditorIsLeft) {
    // name labels a failure through SCOPED_TRACE; leave is the action that takes the user out of
    // the editor without Enter.
    struct Way { const char* name; std::function<void(Window&)> leave; };
    const Way ways[] = {
        {"another row clicked", [](Window& w) { w.MSFlexGrid1->clickCell(2, Window::ColDate); }},
        {"the grid scrolled", [](Window& w) { w.MSFlexGrid1->onScroll(); }},
    };
    // Nothing is submitted here, so each way opens on the same seeded plan with row 2 ticked for
    // 250.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        open([&](Window& w) {
            auto& g = *w.MSFlexGrid1;
            g.clickCell(3, Window::ColTick);
            g.clickCell(3, Window::ColDate);
            ASSERT_TRUE(w.Text2->isVisible());
            w.Text2->setText(QStringLiteral("120.5"));
            way.leave(w);
            EXPECT_EQ(row(w, 3).section(u'|', -1), "120.5");
            // 250 from row 2 plus the 120.5 just typed for row 3.
            EXPECT_EQ(w.Text1->text(), "370.50");
        });
    }
    // 确定 takes it before the checks read the grid; a refused amount stops
    // the submission and keeps the editor open.
    open([&](Window& w) {
        complete(w);
        auto& g = *w.MSFlexGrid1;
        g.clickCell(2, Window::ColDate);
        w.Text2->setText(QStringLiteral("100.125"));
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("本次付款金额“100.125”的小数位数超过2位，请核对！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        // The refusal is the only box: the later checks and the save, which would raise boxes of
        // their own, are not reached.
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(w.Text2->isVisible());
        // The cell still holds the amount from before the edit.
        EXPECT_EQ(row(w, 2).section(u'|', -1), "250.00");
    });
    EXPECT_EQ(count(QStringLiteral("报销单表")), 0);
}

TEST_F(PaymentWindow, EachCheckStopsTheSubmissionWithItsMessage) {
    struct Case {
        const char* message;
        // Applied to an entry that is otherwise complete, so only the spoiled value can stop it. A
        // tax of 50.01 makes 250.01 against a payment of 250.00; the 差旅费 case moves to tax 0 and
        // invoice 250, which keeps the sum right so that the approval path is reached.
        std::function<void(Window&)> spoil;
    } cases[] = {
        // A text that is not a number is refused whatever number it begins with.
        {"付款金额“250x”不是数字", [](Window& w) { w.Text1->setText(QStringLiteral("250x")); }},
        // Leaving the box works out the tax; it must not turn "200x" into 200.00.
        {"发票金额“200x”不是数字", [](Window& w) { w.Text12->setText(QStringLiteral("200x")); w.Text12_LostFocus(); }},
        {"发票税额“50元”不是数字", [](Window& w) { w.Text13->setText(QStringLiteral("50元")); }},
        {"税率“13%”不是数字", [](Window& w) { w.Text19->setText(QStringLiteral("13%")); }},
        // More places than the amount keeps would be stored rounded.
        {"付款金额“250.001”的小数位数超过2位", [](Window& w) { w.Text1->setText(QStringLiteral("250.001")); }},
        {"发票税额“50.004”的小数位数超过2位", [](Window& w) { w.Text13->setText(QStringLiteral("50.004")); }},
        {"付款金额不能为零！", [](Window& w) { w.Text1->setText(QStringLiteral("0")); }},
        {"付款金额与所选中的金额不符", [](Window& w) { w.Text1->setText(QStringLiteral("100")); }},
        {"请选择付款方式！", [](Window& w) { w.Combo1->setCurrentIndex(-1); }},
        {"请选择财务科目！", [](Window& w) { w.Text10->setText(QStringLiteral("  ")); }},
        {"经办人【002 张三】的银行卡信息未设置", [](Window& w) { w.Combo1->setCurrentIndex(1); }},
        {"对方单位开户银行不能为空！", [](Window& w) { w.Text6->clear(); }},
        {"你未输入发票编号，请核对！", [](Window& w) { w.Text4->clear(); }},
        {"付款金额不等于发票金额加发票税额", [](Window& w) { w.Text13->setText(QStringLiteral("50.01")); }},
        {"有税金，税率不能为零", [](Window& w) { w.Text19->setText(QStringLiteral("0")); }},
        {"获取审批路径失败，请检查！", [](Window& w) { w.Combo3->setCurrentIndex(w.Combo3->findText(QStringLiteral("差旅费"))); w.Text13->setText(QStringLiteral("0")); w.Text12->setText(QStringLiteral("250")); }},
        {"没有预算计划，暂时无法处理支付！", [](Window& w) { w.Combo2->setCurrentIndex(0); }},
    };
    for (const auto& c : cases) {
        open([&](Window& w) {
            complete(w);
            c.spoil(w);
            testsupport::Boxes boxes;
            boxes.expect(QString::fromUtf8(c.message));
            // These two failures are followed by a second box saying that the submission failed.
            // The other cases expect their own message alone.
            if (QString::fromUtf8(c.message).contains(QStringLiteral("审批路径")) ||
                QString::fromUtf8(c.message).contains(QStringLiteral("预算计划")))
                boxes.expect(QStringLiteral("合同付款提交审批失败，请检查！"));
            w.Command1->click();
            EXPECT_TRUE(boxes.allShown()) << c.message;
        });
        // Checked after every case, which also ensures that the next one starts with no saved
        // form.
        EXPECT_EQ(count(QStringLiteral("报销单表")), 0) << c.message;
    }
}

TEST_F(PaymentWindow, AFullyPaidContractOpensWithSubmissionDisabled) {
    exec(QStringLiteral("DELETE FROM 合同付款计划表"));
    addPlanRow(QStringLiteral("HT-1"), today, QStringLiteral("1000"));
    // The table was emptied and given one row, so the first ID found is that row's. Paying its
    // full 1000 leaves no balance.
    addPayment(rows(QStringLiteral("SELECT ID FROM 合同付款计划表")).first().toLongLong(), QStringLiteral("1000"));
    // Declared before open because the message comes up during the opening itself.
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("本次合同付款已完成！"));
    open([&](Window& w) {
        EXPECT_EQ(w.Label2->text(), "状态：本次合同付款已完成！");
        EXPECT_FALSE(w.Command1->isEnabled());
    });
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(PaymentWindow, AnInstalmentPaidElsewhereMeanwhileIsRefusedAndThePlanShownAfresh) {
    open([&](Window& w) {
        complete(w);
        addPayment(due, QStringLiteral("100"));  // another station, after this one loaded the plan
        testsupport::Boxes boxes;
        // The boxes go from the cause outwards: the instalment, the save, the submission. The
        // balance is now 300 - 50 - 100 = 150, less than the 250 asked for.
        boxes.expect(QStringLiteral("计划付款日期为 ") + values::formatDate(today.addMonths(-1)) +
                     QStringLiteral(" 的付款计划已被其他用户付款，现余额 150.00，不足本次付款 250.00"));
        boxes.expect(QStringLiteral("报销单保存失败，请重新操作！"));
        boxes.expect(QStringLiteral("合同付款提交审批失败，请检查！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.Label2->text(), "状态：报销单保存失败！");
        EXPECT_TRUE(w.Command1->isEnabled());
        // The failed save reloads the plan: the other payment is counted, and the row is ticked
        // again for the 150.00 that is left.
        EXPECT_EQ(row(w, 2), "+|" + values::formatDate(today.addMonths(-1)) + "|300.00|150.00|150.00|150.00");
        EXPECT_EQ(w.Text1->text(), "150.00");
    });
    EXPECT_EQ(count(QStringLiteral("报销单表")), 0);
    // The stored 余额 still reads 300.00 while the grid shows 150.00, so the balance on screen does
    // not come from this column, and the refused payment did not change it.
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?"), {due}, {0}), (QStringList{"300.00"}));
}
