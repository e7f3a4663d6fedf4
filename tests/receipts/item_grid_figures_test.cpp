// The bill panel's item grid shows a large receipt's figures as they are.
#include <gtest/gtest.h>

#include "platform/fit_text.h"
#include "receipt_window_fixture.h"
#include "receipts/item_grid.h"
#include "support/fit_check.h"

using namespace receipttest;

namespace {

// The cells of a grid's visible columns that show anything but their whole
// text, their beginning cut at the end, or (a figure) the mark, or that do
// not show the whole text in their tooltip when they cut it.
QStringList misshownCells(const platform::FlexGrid& g) {
    QStringList out;
    for (int c = 0; c < g.cols(); ++c) {
        if (g.colWidth(c) <= 0) continue;
        for (int r = 0; r < g.rows(); ++r) {
            const QString text = g.textMatrix(r, c);
            const platform::ShownText s = g.shownText(r, c);
            const bool whole = s.text == text && s.toolTip.isEmpty();
            const bool marked = platform::isFigureText(text) && s.text == platform::kNotFittingMark && s.toolTip == text;
            const bool cut = !platform::isFigureText(text) && s.text.endsWith(u'…') &&
                             text.startsWith(s.text.chopped(1)) && s.toolTip == text;
            if (!whole && !marked && !cut)
                out << QStringLiteral("%1,%2: %3 shown as %4").arg(r).arg(c).arg(text, s.text);
        }
    }
    return out;
}

}  // namespace

TEST_F(ReceiptWindow, TheItemGridShowsALargeReceiptsFiguresWholeOrMarkedNeverCut) {
    testsupport::ProgramFont font;
    withWindow([&](frm合同收款& w) {
        prepare(w, QStringLiteral("123456789.12"));
        auto& g = *w.MSFlexGrid2;
        namespace items = receipts::items;
        ASSERT_EQ(g.textMatrix(1, items::Amount), QStringLiteral("123456789.12"));
        ASSERT_FALSE(g.textMatrix(1, items::Tax).isEmpty());
        EXPECT_EQ(misshownCells(g), QStringList());
        for (int c : {int(items::UnitPrice), int(items::Amount), int(items::Tax)}) {
            const platform::ShownText s = g.shownText(1, c);
            EXPECT_TRUE(s.text == g.textMatrix(1, c) || s.text == platform::kNotFittingMark) << s.text.toStdString();
        }
    });
}
