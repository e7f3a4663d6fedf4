// The editors over the receipt window's grids keep what the user typed,
// however the user leaves them.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>

#include "receipt_window_fixture.h"
#include "receipts/item_grid.h"

using namespace receipttest;
using testsupport::Boxes;

TEST_F(ReceiptWindow, AnAmountTypedWithoutEnterIsTakenHoweverTheEditorIsLeft) {
    struct Way { const char* name; std::function<void(frm合同收款&)> leave; const char* total; };
    const Way ways[] = {
        {"收款处理", [](frm合同收款& w) { w.Command5->click(); }, "9000.00"},
        // The editor opens again, over the row just ticked.
        {"another row ticked", [](frm合同收款& w) { w.MSFlexGrid1->clickCell(2, 1); }, "9600.00"},
        {"another cell clicked", [](frm合同收款& w) { w.MSFlexGrid1->clickCell(2, 3); }, "9000.00"},
        {"the grid scrolled", [](frm合同收款& w) { w.MSFlexGrid1->onScroll(); }, "9000.00"},
    };
    plan("C1", QDate(2024, 4, 10), "10000");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        withWindow([&](frm合同收款& w) {
            w.MSFlexGrid1->clickCell(4, 1);
            ASSERT_EQ(w.Text2->text(), QStringLiteral("10000.00"));
            w.Text2->setText("9000");
            way.leave(w);
            EXPECT_EQ(w.MSFlexGrid1->textMatrix(4, 6), QStringLiteral("9000"));
            EXPECT_EQ(w.Text3[2]->text(), QString::fromUtf8(way.total));
            if (w.Picture4->isVisible())
                EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, receipts::items::Amount), QStringLiteral("9000.00"));
            w.Command4->click();
        });
    }
}

TEST_F(ReceiptWindow, AnAmountThatCannotBeTakenKeepsTheEditorOpenAndStopsWhatWasAsked) {
    struct Case { const char* typed; const char* refusal; };
    const Case cases[] = {
        {"250x", "本次收款“250x”不是数字，请核对！"},
        {"12.3456789", "本次收款“12.3456789”的小数位数超过2位，请核对！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        withWindow([&](frm合同收款& w) {
            w.MSFlexGrid1->clickCell(1, 1);
            w.Text2->setText(QString::fromUtf8(c.typed));
            Boxes boxes;
            boxes.expect(QString::fromUtf8(c.refusal));  // Enter
            emit w.Text2->returnPressed();
            boxes.expect(QString::fromUtf8(c.refusal));  // 收款处理
            w.Command5->click();
            boxes.expect(QString::fromUtf8(c.refusal));  // a click on the next row's tick
            w.MSFlexGrid1->clickCell(2, 1);
            EXPECT_TRUE(boxes.allShown());
            EXPECT_EQ(boxes.shown().size(), 3u);
            EXPECT_FALSE(w.Picture4->isVisible());
            EXPECT_FALSE(w.isTicked(2));
            EXPECT_TRUE(w.Text2->isVisible());
            EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, 6), QStringLiteral("600.00"));
            // Mended, the amount is taken by the next way out.
            w.Text2->setText("12.5");
            w.Command5->click();
            EXPECT_TRUE(w.Picture4->isVisible());
            EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, 6), QStringLiteral("12.5"));
            EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("12.50"));
            w.Command4->click();
        });
    }
}

TEST_F(ReceiptWindow, AnItemCellTypedWithoutEnterIsTakenBeforeTheLineIsUsed) {
    using namespace receipts::items;
    withWindow([&](frm合同收款& w) {
        prepare(w, QStringLiteral("100"));
        platform::FlexGrid& g = *w.MSFlexGrid2;
        // A click on another cell takes the quantity and edits there.
        g.clickCell(1, Quantity);
        w.Text4->setText("2");
        g.clickCell(1, UnitPrice);
        EXPECT_EQ(g.textMatrix(1, Quantity), QStringLiteral("2"));
        EXPECT_EQ(g.textMatrix(1, Amount), QStringLiteral("200.00"));
        EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("200.00"));
        ASSERT_TRUE(w.Text4->isVisible());
        EXPECT_EQ(w.Text4->text(), QStringLiteral("100.00"));

        // More places than a unit price or an amount keeps are refused,
        // whichever way the editor is left.
        Boxes boxes;
        w.Text4->setText("47.1234567");
        boxes.expect(QStringLiteral("单价“47.1234567”的小数位数超过6位，请核对！"));
        w.Command22->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_TRUE(w.Text4->isVisible());
        EXPECT_EQ(g.textMatrix(1, UnitPrice), QStringLiteral("100.00"));
        w.Text4->setText("47.123456");
        w.Command22->click();  // the item settings window is not there: only the cell is taken
        EXPECT_FALSE(w.Text4->isVisible());
        EXPECT_EQ(g.textMatrix(1, UnitPrice), QStringLiteral("47.123456"));

        g.clickCell(1, Amount);
        w.Text4->setText("150.005");
        boxes.expect(QStringLiteral("金额“150.005”的小数位数超过2位，请核对！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")), 1);  // the seeded one only
        w.Command4->click();
    });
}

// Every way an editor opens over a cell that holds a value, the value is
// selected as in a spreadsheet: the amount typed replaces it, and Enter
// alone keeps it.
TEST_F(ReceiptWindow, AnEditorOpensOnItsCellsValueSelectedSoThatTypingReplacesIt) {
    using namespace receipts::items;
    struct Opened { QLineEdit* box; platform::FlexGrid* grid; int row; int col; };
    struct Way { const char* name; std::function<Opened(frm合同收款&)> open; const char* shown; };
    const Way ways[] = {
        {"a month ticked", [](frm合同收款& w) {
             w.MSFlexGrid1->clickCell(1, 1);
             return Opened{w.Text2, w.MSFlexGrid1, 1, 6};
         }, "600.00"},
        {"the amount of a ticked month clicked", [](frm合同收款& w) {
             tickWith(w, 1, "100");
             w.MSFlexGrid1->clickCell(1, 6);
             return Opened{w.Text2, w.MSFlexGrid1, 1, 6};
         }, "100"},
        {"an item cell clicked", [](frm合同收款& w) {
             prepare(w);
             w.MSFlexGrid2->clickCell(1, Quantity);
             return Opened{w.Text4, w.MSFlexGrid2, 1, Quantity};
         }, "1"},
        {"the next item cell after Enter", [](frm合同收款& w) {
             prepare(w);
             w.MSFlexGrid2->clickCell(1, Quantity);
             QTest::keyClick(w.Text4, Qt::Key_Return);
             return Opened{w.Text4, w.MSFlexGrid2, 1, UnitPrice};
         }, "100.00"},
    };
    for (const Way& way : ways) {
        for (const QString typed : {QStringLiteral("7"), QString()}) {
            SCOPED_TRACE(std::string(way.name) + (typed.isEmpty() ? ", Enter alone" : ", typed over"));
            withWindow([&](frm合同收款& w) {
                const Opened o = way.open(w);
                ASSERT_TRUE(o.box->isVisible());
                EXPECT_EQ(o.box->text(), QString::fromUtf8(way.shown));
                EXPECT_EQ(o.box->selectedText(), o.box->text());
                typeInto(o.box, typed);
                EXPECT_EQ(o.grid->textMatrix(o.row, o.col), typed.isEmpty() ? QString::fromUtf8(way.shown) : typed);
                w.Command4->click();
            });
        }
    }
}
