// The VAT window shows every item and buyer value whole.
#include <gtest/gtest.h>

#include "platform/grid.h"
#include "support/fit_check.h"
#include "vat_window_fixture.h"

using namespace vattest;

// Fills the VAT window with long and short item rows and a long bank line for the buyer, opens it,
// and collects the cells of each grid whose text is cut off. The collected cells are joined and
// compared with an empty string, so a failure prints the very cells that are clipped.
TEST_F(VatWindow, ItemAndBuyerCellsShowTheirWholeValue) {
    testsupport::ProgramFont font;
    receipts::VatInvoiceFill f = filled();
    f.itemRowCount = 3;
    f.items << std::array<QString, 9>{QStringLiteral("*物业管理服务*物业服务费"), QStringLiteral("2024年01月-2024年12月"),
                                      QStringLiteral("平方米"), "12345.5", "9401.886792", "116067783.27", "0.06",
                                      "6964067.00", "3040502020000000000"};
    f.items << std::array<QString, 9>{QStringLiteral("停车费"), "", "", "1", "1.886792", "1.89", "0.06", "0.11", "SK02"};
    f.buyer[3] = QStringLiteral("中国工商银行股份有限公司上海市分行营业部 1001234567890123456");
    auto& w = open(f);
    EXPECT_EQ(testsupport::clippedCells(*w.MSFlexGrid1).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::clippedCells(*w.MSFlexGrid2).join(u'\n').toStdString(), "");
    EXPECT_EQ(w.MSFlexGrid1->colWidth(8), 0) << "the commodity code stays hidden";
}
