// The receipt window driven as a user drives it: opening, the plan rows,
// the bill panel's charge items and the bill choices.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QStringEncoder>

#include "app/child_windows.h"
#include "contract/frm合同信息.h"
#include "contractlist/hand_offs.h"
#include "receipt_window_fixture.h"
#include "receipts/item_grid.h"
#include "support/lost_for_good.h"

using namespace receipttest;
using platform::Answer;
using testsupport::Boxes;

// This test goes through the wired hand-off instead of withWindow, so it covers the whole path
// from the contract list to the open window. It installs process-wide hooks and has to put each of
// them back at the end.
TEST_F(ReceiptWindow, TheContractListOpensItWithThePlanRowsAndThePayer) {
    app::wireChildWindows();
    bool shown = false;
    testsupport::Modals modals;
    // The script is registered before the hand-off is called, because the window runs modally
    // inside that call. The shown flag proves that the script ran; without it, a window that never
    // opened would skip every check here and still pass.
    modals.then([&](platform::Form& f) {
        shown = true;
        auto& w = static_cast<frm合同收款&>(f);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("合同收款"));
        EXPECT_EQ(w.contractNumber(), QStringLiteral("C1"));
        EXPECT_EQ(w.Text3[0]->text(), QStringLiteral("名称C1"));
        // Four rows are the header and three plan rows. ASSERT leaves only this lambda, not the
        // test, so the clean-up after the hand-off still runs.
        ASSERT_EQ(w.MSFlexGrid1->rows(), 4);
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "0.00", "600.00", ""}));
        // The third figure is the first less the second: 600.00 - 0.00 = 600.00 in row 1, and
        // 300.00 - 300.00 = 0.00 here. Row 3 is therefore the settled row that the ticking test
        // relies on.
        EXPECT_EQ(planRow(w, 3), (QStringList{"2024-03-10", "300.00", "300.00", "0.00", ""}));
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(2, 0), QStringLiteral("2"));
        EXPECT_EQ(w.MSFlexGrid1->rowData(2), p2);
        EXPECT_FALSE(anyTicked(w));
        EXPECT_EQ(w.Text5[0]->text(), QStringLiteral("甲公司"));
        // The trailing space belongs to the expected text. The comparison is exact, so trimming it
        // on either side fails the test.
        EXPECT_EQ(w.Text5[3]->text(), QStringLiteral("工行 "));
        EXPECT_EQ(w.Combo3->currentText(), QStringLiteral("G1 一号管理处"));
        EXPECT_EQ(w.chargeItemCatalogue().size(), 3);
        EXPECT_EQ(w.Combo6->currentText(), QStringLiteral("张三"));
        EXPECT_EQ(w.Combo7->currentText(), QStringLiteral("张三"));
        EXPECT_EQ(w.Combo1->currentIndex(), -1);
        EXPECT_EQ(w.StatusPanels[1]->text(), QStringLiteral("财务部 "));
        EXPECT_EQ(w.StatusPanels[3]->text(), QStringLiteral("会计 "));
        // Without a kept default the first bill type is chosen; a VAT type
        // stays in no-print mode with its open books listed.
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("01 增值税普通发票"));
        EXPECT_TRUE(w.Check6->isChecked());
        EXPECT_FALSE(w.Command16->isEnabled());
        EXPECT_TRUE(w.Combo5->isEnabled());
        EXPECT_EQ(w.Combo5->count(), 1);
        EXPECT_EQ(w.Combo5->currentIndex(), -1);
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_FALSE(w.Command26->isEnabled());
        w.Command4->click();
    });
    contractlist::handOffs().receipt({QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部")});
    EXPECT_TRUE(shown);
    // Deferred deletions wait for an event loop, and none runs between the window closing and the
    // next check. They are delivered by hand so that loadedForm no longer finds the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(platform::loadedForm<frm合同收款>(), nullptr);
    // The hand-offs, the reload callback and the child windows are shared by the whole process.
    // Resetting them keeps the wiring of this test from reaching the next one.
    contractlist::handOffs() = contractlist::HandOffs{};
    contract::setContractListReload({});
    app::childWindows() = app::ChildWindows{};
}

// Amounts flow both ways here. Ticking and typing fill column 6 and add up into Text3[2], while
// Command2 spreads a total typed into Text3[2] back over the rows and ticks them.
TEST_F(ReceiptWindow, TickingTypingAndAllocating) {
    withWindow([&](frm合同收款& w) {
        // Ticking offers the outstanding amount in the editor.
        w.MSFlexGrid1->clickCell(1, 1);
        EXPECT_TRUE(w.isTicked(1));
        EXPECT_TRUE(w.Text2->isVisible());
        EXPECT_EQ(w.Text2->text(), QStringLiteral("600.00"));
        EXPECT_EQ(w.Text3[2]->text(), QStringLiteral("600.00"));
        typeInto(w.Text2, "250");
        EXPECT_FALSE(w.Text2->isVisible());
        // The cell keeps the text as it was typed, while the total is formatted to two decimals.
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, 6), QStringLiteral("250"));
        EXPECT_EQ(w.Text3[2]->text(), QStringLiteral("250.00"));
        // A settled row cannot be ticked.
        w.MSFlexGrid1->clickCell(3, 1);
        EXPECT_FALSE(w.isTicked(3));
        // Ticking again takes the tick and the amount away.
        w.MSFlexGrid1->clickCell(1, 1);
        EXPECT_FALSE(w.isTicked(1));
        EXPECT_TRUE(w.MSFlexGrid1->textMatrix(1, 6).isEmpty());
        EXPECT_EQ(w.Text3[2]->text(), QStringLiteral("0.00"));

        struct Case {
            QString total;
            QStringList amounts;
        };
        // The rows have 600, 600 and 0 outstanding and are filled from the top. 1200 gives 600 +
        // 600, and 1000 gives 600 and the remaining 400. The second case starts from the rows
        // filled by the first, so it also shows that allocating replaces earlier amounts and does
        // not add to them.
        for (const Case& c : {Case{"1200", {"600.00", "600.00", ""}}, Case{"1000", {"600.00", "400.00", ""}}}) {
            w.Text3[2]->setText(c.total);
            w.Command2->click();
            QStringList got;
            for (int r = 1; r <= 3; ++r) got << w.MSFlexGrid1->textMatrix(r, 6);
            EXPECT_EQ(got, c.amounts) << c.total.toStdString();
            EXPECT_TRUE(w.isTicked(1) && w.isTicked(2) && !w.isTicked(3));
            EXPECT_EQ(w.Text3[2]->text(), c.total);
        }
        // More than is outstanding would make a bill larger than the money
        // recorded: refused, and the rows stay as they were.
        Boxes boxes;
        // 1500 is more than the 600 + 600 = 1200 outstanding over all rows.
        w.Text3[2]->setText("1500");
        boxes.expect(QStringLiteral("合计收款超过了应收余额合计，请重新输入！"));
        w.Command2->click();
        // 400.00 is left from the 1000 case, so the total is checked before any row is rewritten.
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(2, 6), QStringLiteral("400.00"));
        // The same total typed over the ticked amounts opens no bill.
        boxes.expect(QStringLiteral("合计收款超过了所选应收的本次收款合计，请重新输入！"));
        // The total still reads 1500 while the ticked rows hold 600.00 + 400.00 = 1000.00.
        // Command5 compares it with the amounts of the ticked rows, whereas Command2 compares it
        // with everything outstanding.
        w.Command5->click();
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_TRUE(boxes.allShown());
        w.Command4->click();
    });
}

// The conditions for opening the panel are met one at a time: a ticked row, an amount other than
// zero, then a total that is a number. Picture4 has to stay hidden until the last one holds.
TEST_F(ReceiptWindow, TheBillPanelOpensForATickedTotal) {
    withWindow([&](frm合同收款& w) {
        Boxes boxes;
        boxes.expect(QStringLiteral("您没有选择任何应收，请选择！"));
        w.Command5->click();
        // A row ticked with 0 passes the first check, so it gets the message about the amount and
        // not the one about the selection.
        tickWith(w, 1, "0");
        boxes.expect(QStringLiteral("请选择收款金额!"));
        w.Command5->click();
        EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("系统提示"));
        EXPECT_FALSE(w.Picture4->isVisible());

        // Amounts that are more than a number are refused where they are typed.
        w.MSFlexGrid1->clickCell(1, 6);
        boxes.expect(QStringLiteral("本次收款“300x”不是数字"));
        typeInto(w.Text2, "300x");
        EXPECT_TRUE(w.Text2->isVisible());
        QTest::keyClick(w.Text2, Qt::Key_A, Qt::ControlModifier);  // the refused text typed over
        typeInto(w.Text2, "300");
        // Setting the total directly bypasses the row editor, so both buttons that read it have to
        // refuse the bad text themselves.
        w.Text3[2]->setText("300x");
        boxes.expect(QStringLiteral("合计收款“300x”不是数字"));
        w.Command5->click();
        EXPECT_FALSE(w.Picture4->isVisible());
        boxes.expect(QStringLiteral("合计收款“300x”不是数字"));
        w.Command2->click();
        EXPECT_TRUE(boxes.allShown());
        // The refused allocation left the amount of the row alone.
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, 6), QStringLiteral("300"));
        w.Text3[2]->setText("300.00");
        w.Command5->click();
        EXPECT_TRUE(w.Picture4->isVisible());
        const platform::FlexGrid& items = *w.MSFlexGrid2;
        // The panel opens with one line below the header, prefilled as quantity 1 at the full
        // total, so that 1 x 300.00 = 300.00. ASSERT guards the cell reads that follow.
        ASSERT_EQ(items.rows(), 2);
        EXPECT_EQ(items.textMatrix(1, receipts::items::Quantity), QStringLiteral("1"));
        EXPECT_EQ(items.textMatrix(1, receipts::items::UnitPrice), QStringLiteral("300.00"));
        EXPECT_EQ(items.textMatrix(1, receipts::items::Amount), QStringLiteral("300.00"));
        EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("300.00"));
        // No charge item is picked yet, so there is no tax to split off, and both the net amount
        // and the tax read 0.
        EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("0"));
        EXPECT_EQ(w.Text1[3]->text(), QStringLiteral("0"));
        // A line without its item is not edited.
        w.MSFlexGrid2->clickCell(1, 3);
        EXPECT_FALSE(w.Text4->isVisible());

        // This closes only the panel; the window stays open and the row keeps its tick.
        w.Image4[0]->click();
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_TRUE(w.isTicked(1));
        w.Command4->click();
    });
}

// The expected figures fit a 6 percent tax contained in the price. 100.00 / 1.06 = 94.34 net,
// which leaves 5.66 tax, and the two always have to add up to the gross amount in Text1[1].
TEST_F(ReceiptWindow, PickingAChargeItemAndEditingItsLine) {
    withWindow([&](frm合同收款& w) {
        tickWith(w, 1, "100");
        w.Command5->click();
        using namespace receipts::items;
        platform::FlexGrid& g = *w.MSFlexGrid2;

        w.Command8->click();
        EXPECT_TRUE(w.TreeView3->isVisible());
        // Items without a category and ended items have no node.
        EXPECT_EQ(w.TreeView3->node("XF03"), nullptr);
        EXPECT_EQ(w.TreeView3->node("XF04"), nullptr);
        // Clicking a category leaves the tree open and the line empty; only a charge item fills
        // the line and closes the tree. The signal is emitted directly, so the node need not be
        // expanded or scrolled into view.
        emit w.TreeView3->itemClicked(w.TreeView3->node(QStringLiteral("L物业")), 0);
        EXPECT_TRUE(w.TreeView3->isVisible());
        EXPECT_TRUE(g.textMatrix(1, Item).isEmpty());
        emit w.TreeView3->itemClicked(w.TreeView3->node("XF01"), 0);
        EXPECT_FALSE(w.TreeView3->isVisible());
        EXPECT_EQ(g.textMatrix(1, Item), QStringLiteral("物业费"));
        EXPECT_EQ(g.textMatrix(1, Tax), QStringLiteral("5.66"));
        EXPECT_EQ(g.textMatrix(1, Subject), QStringLiteral("6001"));
        EXPECT_EQ(g.cellStyle(1, Marker).backColor, QColor(Qt::red));
        EXPECT_EQ(g.rowData(1), 1);
        EXPECT_EQ(w.Text1[3]->text(), QStringLiteral("5.66"));
        EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("94.34"));
        EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("100.00"));

        // Quantity 2 at 100.00: the amount follows, and the editor moves on
        // to the unit price, then the amount.
        g.clickCell(1, Quantity);
        ASSERT_TRUE(w.Text4->isVisible());
        EXPECT_EQ(w.Text4->text(), QStringLiteral("1"));
        typeInto(w.Text4, "2");
        // 2 x 100.00 = 200.00, and 200.00 / 1.06 = 188.68 net leaves 11.32 tax. The totals below
        // the lines follow at once, before the remaining cells are edited.
        EXPECT_EQ(g.textMatrix(1, Amount), QStringLiteral("200.00"));
        EXPECT_EQ(g.textMatrix(1, Tax), QStringLiteral("11.32"));
        EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("200.00"));
        EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("188.68"));
        EXPECT_EQ(g.col(), UnitPrice);
        EXPECT_EQ(w.Text4->text(), QStringLiteral("100.00"));
        typeInto(w.Text4, "50");
        EXPECT_EQ(g.textMatrix(1, Amount), QStringLiteral("100.00"));
        // 50 / 1.06 = 47.169811: the net unit price keeps six decimals, while the amounts are
        // rounded to two.
        EXPECT_EQ(g.textMatrix(1, NetUnitPrice), QStringLiteral("47.169811"));
        EXPECT_EQ(g.col(), Amount);
        // The amount is the last cell of the chain, so confirming it closes the editor. 2 x 50 is
        // 100 again, which brings the tax back to 5.66.
        typeInto(w.Text4, "100");
        EXPECT_FALSE(w.Text4->isVisible());
        EXPECT_EQ(w.Text1[3]->text(), QStringLiteral("5.66"));

        // Columns other than 1 to 5 open no editor.
        g.clickCell(1, Rate);
        EXPECT_FALSE(w.Text4->isVisible());
        w.Command4->click();
    });
}

// The steps build on each other: each choice starts from the boxes left by the one before, so
// their order is part of the test.
TEST_F(ReceiptWindow, BillTypeAndMediumDecideTheMode) {
    withWindow([&](frm合同收款& w) {
        choose(w.Combo2, QStringLiteral("09 打印导出"));
        EXPECT_EQ(w.StatusPanels[4]->text(), QStringLiteral("【注】采用打印文件导出方式打印票据。"));
        EXPECT_FALSE(w.Check6->isChecked());
        EXPECT_TRUE(w.Command16->isEnabled());
        EXPECT_FALSE(w.Combo5->isEnabled());
        EXPECT_FALSE(w.DTPicker1->isEnabled());

        choose(w.Combo2, QStringLiteral("A01 收据"));
        EXPECT_EQ(w.StatusPanels[4]->text(), QStringLiteral("部门自定义票据格式，将采用打印票据模式处理。"));
        // Ticking no-print by hand swaps the two groups: the book list and the date open, and
        // printing closes. The list is enabled but empty, as there is no book for this type.
        w.Check6->click();
        EXPECT_TRUE(w.Combo5->isEnabled() && w.DTPicker2->isEnabled());
        EXPECT_FALSE(w.Command16->isEnabled());
        EXPECT_EQ(w.Combo5->count(), 0);

        // A VAT type keeps the no-print setting the user had.
        choose(w.Combo2, QStringLiteral("01 增值税普通发票"));
        EXPECT_TRUE(w.Check6->isChecked());
        EXPECT_EQ(w.Combo5->count(), 1);

        // Check2 is ticked first, and Check6 is still ticked from above, so that clearing both can
        // be seen.
        w.Check2->setChecked(true);
        w.Option2[0]->click();
        EXPECT_FALSE(w.Check2->isChecked() || w.Check2->isEnabled());
        EXPECT_FALSE(w.Check6->isChecked() || w.Check6->isEnabled());
        // Printing is off here although no-print is unticked, so the medium overrules the usual
        // link between the two.
        EXPECT_FALSE(w.Command16->isEnabled());
        w.Option2[1]->click();
        EXPECT_TRUE(w.Check2->isEnabled() && w.Check6->isEnabled() && w.Command16->isEnabled());
        // Switching back enables the boxes again but does not restore the ticks that were cleared.
        EXPECT_FALSE(w.Check6->isChecked());

        // Any payment method leaves scan-to-pay off.
        choose(w.Combo1, QStringLiteral("转账"));
        EXPECT_FALSE(w.Command26->isEnabled());
        EXPECT_TRUE(w.Command1->isEnabled());
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, TheKeptDefaultBillTypeIsPreselected) {
    // Opening with WriteOnly truncates the file, so each call replaces the kept type. The file is
    // closed when the lambda returns, before a window reads it.
    const auto keep = [&](const QString& line) {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringEncoder("GBK").encode(line + QStringLiteral("\r\n")));
    };
    keep(QStringLiteral("02 电子发票"));
    withWindow([&](frm合同收款& w) {
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("02 电子发票"));
        w.Command4->click();
    });
    keep(QStringLiteral("99 不存在"));
    withWindow([&](frm合同收款& w) {
        // A kept type that matches no entry selects nothing. It does not fall back to the first
        // type, as happens when no default is kept.
        EXPECT_EQ(w.Combo2->currentIndex(), -1);
        EXPECT_FALSE(w.Command16->isEnabled());
        w.Command4->click();
    });

    // Written by hand with LF line ends, it is the kept type; refused as it
    // is read, its box says why and the window opens choosing nothing, as
    // for a type that matches no entry.
    {
        // The enclosing block matters: QFile writes out its buffer and closes when it is
        // destroyed, which has to happen before the window opens and reads the file.
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringEncoder("GBK").encode(QStringLiteral("02 电子发票\n")));
    }
    withWindow([&](frm合同收款& w) {
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("02 电子发票"));
        w.Command4->click();
    });
    keep(QStringLiteral("02 电子发票,1"));
    // The boxes are set up outside the script because this message appears while the window is
    // opening, before the script runs.
    Boxes boxes;
    boxes.expect(QStringLiteral("第1行（票据类型）中有逗号（,）或双引号"));
    withWindow([&](frm合同收款& w) {
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(w.Combo2->currentIndex(), -1);
        // The list itself was filled; only the selection is missing, so the user can still choose
        // a type.
        EXPECT_GT(w.Combo2->count(), 0);
        EXPECT_FALSE(w.Command16->isEnabled());
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, LocatingABillByItsNumber) {
    // This bill already carries an issue date, which is why its number is not found below.
    bill("BK1", "00000100", {{"开票日期", QDate(2024, 1, 1)}});
    withWindow([&](frm合同收款& w) {
        // The spaces around the number are ignored, and the number alone is enough to choose both
        // the book and the bill.
        typeInto(w.Text10, " 00000102 ");
        EXPECT_EQ(w.Combo5->currentText(), QStringLiteral("BK1 增值税普通发票"));
        EXPECT_EQ(w.Combo8->currentText(), QStringLiteral("00000102"));
        EXPECT_EQ(w.Combo8->count(), 3);

        Boxes boxes;
        // Two different causes share one message: a number that is in no book, and a bill that has
        // already been issued.
        for (const char* number : {"77777777", "00000100"}) {
            boxes.expect(QStringLiteral("未找到匹配的票据本和票据，请核对！"));
            w.Text10->selectAll();  // as its focus-in does, so that the number is typed over
            typeInto(w.Text10, number);
        }
        EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("提醒"));
        w.Command4->click();
    });
}

// A bill type or a book chosen while the connection is lost leaves no book
// chosen over an empty list, or over the numbers or books read for another
// choice; choosing again, or locating a number, reads them afresh.
TEST_F(ReceiptWindow, AListWhoseReadFailedIsNotLeftChosen) {
    // The second book gives the test another choice to lose the connection on, and it makes two
    // books of type 01 in the last count.
    book("BK9", "01", "02", "R9");
    bill("BK9", "00000901");
    withWindow([&](frm合同收款& w) {
        // The fault is armed only while the choice runs, and 0 disarms it again, so the reads
        // after each cut succeed.
        const auto cut = [](const std::function<void()>& choice) {
            Boxes boxes;
            boxes.expect(db::readLostLead());
            db::faults::cutAtStatement(1);
            choice();
            db::faults::cutAtStatement(0);
        };
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        // The list has to hold the numbers of BK1 first; otherwise an empty list after the cut
        // would not show that they were cleared.
        ASSERT_EQ(w.Combo8->count(), 3);
        cut([&] { choose(w.Combo5, QStringLiteral("BK9 增值税普通发票")); });
        EXPECT_EQ(w.Combo5->currentIndex(), -1);
        EXPECT_EQ(w.Combo8->count(), 0);
        typeInto(w.Text10, QStringLiteral("00000102"));
        EXPECT_EQ(w.Combo5->currentText(), QStringLiteral("BK1 增值税普通发票"));
        EXPECT_EQ(w.Combo8->currentText(), QStringLiteral("00000102"));

        // Type 01 is already the chosen one, so this also shows that choosing the same type again
        // reads its books anew.
        cut([&] { choose(w.Combo2, QStringLiteral("01 增值税普通发票")); });
        EXPECT_EQ(w.Combo5->count(), 0);
        EXPECT_EQ(w.Combo8->count(), 0);
        choose(w.Combo2, QStringLiteral("01 增值税普通发票"));
        EXPECT_EQ(w.Combo5->count(), 2);
        w.Command4->click();
    });
}

// A receipt recorded, then the window's rows read over a session lost for
// good: the box says the receipt was saved (and the window closes, its rows
// out of date), never that it was not.
TEST_F(ReceiptWindow, AReceiptWhoseRowsCannotBeReadBackIsToldSaved) {
    testsupport::LostForGoodAction a;
    // Undoes a run so that the next can record the same bill. The window goes first, since a
    // failed run may leave it loaded. Then the receipt and the issue data are deleted and the
    // issue date is cleared, because a dated bill counts as issued.
    a.reset = [] {
        platform::unloadForm<frm合同收款>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db::exec(QStringLiteral("DELETE FROM 合同收款记录 WHERE 入库单编号 = 'BK1'"));
        db::exec(QStringLiteral("DELETE FROM 票据开票数据 WHERE 入库单编号 = 'BK1'"));
        db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL WHERE 入库单编号 = 'BK1'"));
    };
    a.act = [] {
        platform::setModalHook([](platform::Form& f) {
            auto& w = static_cast<frm合同收款&>(f);
            if (!w.isVisible() || testsupport::lostForGoodShownFailure()) return;
            // The lost session can surface at any step. Checking after each one stops the script
            // there, before it works on lists that were not filled.
            const auto failed = [] { return testsupport::lostForGoodShownFailure(); };
            tickWith(w, 1, QStringLiteral("300"));
            if (failed()) return;
            w.Command5->click();
            if (failed()) return;
            pick(w, QStringLiteral("F01"));
            if (failed()) return;
            choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
            if (failed()) return;
            choose(w.Combo1, QStringLiteral("转账"));
            if (failed()) return;
            w.Command1->click();
            // Recording may already have closed the window. Only the address of w is compared
            // here, and w is used again only if that window is still loaded.
            if (platform::loadedForm<frm合同收款>() == &w) w.Command4->click();
        });
        receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
        { testsupport::Modals unscriptedFail; }
    };
    // The answer comes from the database and not from the window, so it can be held against what
    // the box told the user.
    a.saved = [] {
        return count(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = ?"), "BK1") > 0;
    };
    testsupport::expectTruthWhenLostForGood(a);
}

// The first run has a department without offices: the window still opens, with an empty office
// list and therefore no charge items.
TEST_F(ReceiptWindow, AContractWithoutDepartmentOrOfficesHasNoCatalogue) {
    withWindow(
        [&](frm合同收款& w) {
            EXPECT_EQ(w.Combo3->count(), 0);
            EXPECT_TRUE(w.chargeItemCatalogue().isEmpty());
            w.Command4->click();
        },
        QStringLiteral("03 工程部"));
    Boxes boxes;
    boxes.expect(QStringLiteral("错误号: 0 错误描述: 合同没有对应部门"));
    withWindow([&](frm合同收款& w) { w.Command4->click(); }, QString());
}

TEST_F(ReceiptWindow, TheBillQueryReloadsThePlanRows) {
    QStringList queried;
    // The hook is replaced by one that only records the contract number, so the click returns at
    // once and the reload after the query can be checked.
    receipts::billWindows().billQuery = [&](const QString& number) { queried << number; };
    withWindow([&](frm合同收款& w) {
        tickWith(w, 1, "100");
        w.Command3->click();
        EXPECT_EQ(queried, QStringList{"C1"});
        EXPECT_FALSE(anyTicked(w));
        // Reloading empties the total, whereas unticking the last row sets it to 0.00.
        EXPECT_TRUE(w.Text3[2]->text().isEmpty());
        w.Command4->click();
    });
}
