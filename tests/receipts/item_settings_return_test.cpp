// After the invoicing item settings close, the receipt window takes the new
// settings and is activated again: the plan rows are reloaded, which clears
// the ticks, the amounts and the receipt total and hides the bill panel.
#include "receipt_window_fixture.h"
#include "receipts/item_grid.h"

using namespace receipttest;

TEST_F(ReceiptWindow, ClosingTheItemSettingsActivatesTheWindowAgain) {
    int opened = 0;
    receipts::billWindows().itemSettings = [&] {
        ++opened;
        db::exec(QStringLiteral("UPDATE 税控盘收费项目设置 SET 税率 = 9 WHERE DH = 'F01'"));
    };
    withWindow([&](frm合同收款& w) {
        prepare(w);
        w.Text5[0]->setText(QStringLiteral("甲公司财务部"));
        w.Command22->click();
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_FALSE(anyTicked(w));
        EXPECT_TRUE(w.Text3[2]->text().isEmpty());
        EXPECT_EQ(w.MSFlexGrid1->rows(), 4);
        // The payer is read from the contract again.
        EXPECT_EQ(w.Text5[0]->text(), one(QStringLiteral("SELECT 对方单位 FROM 合同信息 WHERE 合同编号 = 'C1'")));

        // The next receipt is made with the rate just set.
        prepare(w);
        using namespace receipts::items;
        EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, Rate).toStdString(), "0.09");
        EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, Tax).toStdString(), "8.26");
        w.Command4->click();
    });
}
