// The way a user reaches the bill query: the receipt window's 已开票据查询
// opens it modally for the receipt window's contract. A receipt recorded
// there is listed, and voiding it gives the plan row its amount back.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/child_windows.h"
#include "billquery/frm票据查询.h"
#include "contract/frm合同信息.h"
#include "contractlist/hand_offs.h"
#include "receipts/receipt_window_fixture.h"

using namespace receipttest;
using platform::Answer;
using testsupport::Boxes;

namespace {

class BillQueryFromReceipt : public ReceiptWindow {
protected:
    void TearDown() override {
        platform::unloadForm<frm票据查询>();
        contractlist::handOffs() = contractlist::HandOffs{};
        contract::setContractListReload({});
        app::childWindows() = app::ChildWindows{};
        ReceiptWindow::TearDown();
    }
};

TEST_F(BillQueryFromReceipt, AReceiptRecordedWithABillIsListedAndVoidedThere) {
    app::wireChildWindows();
    withWindow([&](frm合同收款& w) {
        tickWith(w, 1, "300");
        w.Command5->click();
        pick(w, "F01");
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        choose(w.Combo1, QStringLiteral("转账"));
        {
            Boxes boxes;
            boxes.expect(QStringLiteral("收款记录处理完成！"));
            w.Command1->click();
        }
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "300.00", "300.00", ""}));

        testsupport::Modals query;
        query.then([&](platform::Form& f) {
            auto& q = static_cast<frm票据查询&>(f);
            EXPECT_EQ(q.contractNumber(), QStringLiteral("C1"));
            ASSERT_EQ(q.List1->count(), 1);
            EXPECT_EQ(q.List1->item(0)->text(), QStringLiteral("00000101 (已使用)"));
            EXPECT_EQ(q.Label2[5]->text(), QStringLiteral("300"));
            Boxes boxes;
            boxes.expect(QStringLiteral("确定要作废 00000101 (已使用) 这张票票吗？"), Answer::Yes);
            q.Command1->click();
            EXPECT_EQ(q.List1->item(0)->text(), QStringLiteral("00000101 (已作废)"));
            q.Command4->click();
        });
        w.Command3->click();
        EXPECT_TRUE(query.allUsed());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = '00000101' AND 作废 = 1"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00000101' AND 作废日期 IS NOT NULL"), 1);
        // Back in the receipt window the row owes its whole amount again.
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "0.00", "600.00", ""}));
        w.Command4->click();
    });
}

}  // namespace
