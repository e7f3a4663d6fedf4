// The bill preview shows its figures as the bill prints them: whole, set
// smaller where need be, or marked when no size fits; texts from their start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "bill_seed.h"
#include "bills/bill_render.h"
#include "bills/frm自定义票据打印.h"
#include "platform/fit_text.h"
#include "receipts/receipt_window_fixture.h"
#include "support/fit_check.h"
#include "support/platform_fakes.h"

using namespace receipttest;

namespace {

// Checks how a bill's boxes fit their text, first through bills::fitBoxOnScreen alone and then in
// the real preview window. The fixture gives the seeded template columns of chosen widths, so that
// the same one-line bill meets a box that needs a smaller font, one that no size fits and one that
// is wide enough. The window tests open the form after that seeding, load the bill, let pending
// events run and only then read the boxes or grab the scroll bars.
const QString kQuantity = QStringLiteral("1234567.8912");
const QString kAmount = QStringLiteral("123456789.12");
const QString kSummary = QStringLiteral("2024年1月至2024年12月物业管理服务费及公共能耗分摊费用");

// Builds a box without window or database. Header boxes get row 0 and the others row 1, as in the
// seeded template, and the font size of 10 is the one a smaller fit is measured against.
bills::BillBox boxOf(bills::Family family, const QString& key, double widthMm, const QString& text) {
    bills::BillBox b;
    b.field.key = key;
    b.field.family = family;
    b.field.row = family == bills::Family::Header ? 0 : 1;
    b.field.width = widthMm;
    b.field.font.size = 10;
    b.text = text;
    return b;
}

class PreviewFigures : public ReceiptWindow {
protected:
    void SetUp() override {
        ReceiptWindow::SetUp();
        // There is no WHERE, so every template gets this size; the rightmost field, 150 + 40 =
        // 190, stays inside the width of 200.
        db::Query size(QStringLiteral("UPDATE 票据自定义格式 SET 高 = 100, 宽 = 200"));
        size.exec();
        const qint64 id = db::scalar(db::Query(QStringLiteral("SELECT ID FROM 票据自定义格式 WHERE 编号字 = 'A01'")).exec())
                              .toLongLong();
        billseed::field(id, QStringLiteral("合计金额"), 150, 80, 40);
        billseed::field(id, QStringLiteral("项目"), 10, 30, 30, 1);
        billseed::field(id, QStringLiteral("摘要"), 42, 30, 30, 1);
        // 16 mm holds the quantity only in a smaller size; 8 mm holds the
        // amount in none.
        billseed::field(id, QStringLiteral("数量"), 80, 30, 16, 1);
        billseed::field(id, QStringLiteral("单价"), 100, 30, 20, 1);
        billseed::field(id, QStringLiteral("金额"), 130, 30, 8, 1);
    }
    void TearDown() override {
        // The form goes before the base fixture is torn down, so the next test does not meet the
        // window this one filled.
        platform::unloadForm<frm自定义票据打印>();
        ReceiptWindow::TearDown();
    }

    // Finds the edit for a template key by index, which relies on w.boxes running parallel to
    // w.sheet.boxes. A key not on the sheet gives nullptr, so callers assert the result before
    // using it.
    static QLineEdit* box(const frm自定义票据打印& w, const QString& key) {
        for (int i = 0; i < w.sheet.boxes.size(); ++i)
            if (w.sheet.boxes[i].field.key == key) return w.boxes[i];
        return nullptr;
    }
};

}  // namespace

// The one rule for paper and preview: a figure is set smaller to fit, a
// figure that no size fits is one that would not print.
TEST(BillBoxFit, FiguresAreSetSmallerToFitAndTextsAreNot) {
    testsupport::ProgramFont font;
    using bills::Family;
    struct Case {
        const char* what;
        bills::BillBox box;
        // `fits` is whether the text goes in at the size reached, `whole` whether this kind of box
        // has to show all of it. Only fits = false with whole = true is the case the preview
        // marks: the 8 mm amount is, the 30 mm summary is not.
        bool fits, whole, smaller;
    };
    const Case cases[] = {
        {"a quantity that fits", boxOf(Family::Quantity, "数量", 40, kQuantity), true, true, false},
        {"a quantity a size smaller", boxOf(Family::Quantity, "数量", 16, kQuantity), true, true, true},
        {"an amount no size fits", boxOf(Family::Amount, "金额", 8, kAmount), false, true, true},
        {"the total", boxOf(Family::Header, "合计金额", 10, kAmount), false, true, true},
        {"a summary keeps its size", boxOf(Family::Summary, "摘要", 30, kSummary), false, false, false},
        {"an item is set smaller too", boxOf(Family::Item, "项目", 30, kSummary), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bills::BoxFit fit = bills::fitBoxOnScreen(c.box);
        EXPECT_EQ(fit.fits, c.fits);
        EXPECT_EQ(fit.whole, c.whole);
        EXPECT_EQ(fit.font.size < c.box.field.font.size, c.smaller) << fit.font.size;
        // Holds for the cases that never fit as well: shrinking stops at the smallest size.
        EXPECT_GE(fit.font.size, platform::kSmallestTextSize);
    }
}

TEST_F(PreviewFigures, FiguresShowWholeSmallerOrMarkedAndTheSummaryFromItsStart) {
    testsupport::ProgramFont font;
    testsupport::Boxes boxes;
    auto& w = platform::form<frm自定义票据打印>();
    w.show();
    w.获取调换票处理数据({QStringLiteral("收据"), QStringLiteral("乙公司"), "", {{"物业费", kSummary, "", kQuantity, "100", kAmount}}});
    QCoreApplication::processEvents();

    QLineEdit* quantity = box(w, QStringLiteral("数量"));
    ASSERT_TRUE(quantity);
    EXPECT_EQ(quantity->text(), kQuantity);
    EXPECT_LT(quantity->font().pointSizeF(), 10) << "set smaller, as the bill prints it";
    EXPECT_TRUE(testsupport::showsWhole(*quantity));
    EXPECT_FALSE(platform::markedNotFitting(*quantity));
    EXPECT_TRUE(quantity->toolTip().isEmpty());

    QLineEdit* amount = box(w, QStringLiteral("金额"));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), kAmount) << "the box keeps the value the bill is printed from";
    EXPECT_TRUE(platform::markedNotFitting(*amount)) << "no size shows it whole";
    EXPECT_EQ(amount->toolTip(), kAmount);

    // The same figure fails at 10 mm in the table above; the template's 40 mm box holds it, so no
    // mark is expected.
    QLineEdit* total = box(w, QStringLiteral("合计金额"));
    ASSERT_TRUE(total);
    EXPECT_TRUE(testsupport::showsWhole(*total));
    EXPECT_FALSE(platform::markedNotFitting(*total));

    QLineEdit* summary = box(w, QStringLiteral("摘要"));
    ASSERT_TRUE(summary);
    // QLineEdit scrolls to keep its cursor in view and setText leaves the cursor at the end, so a
    // long summary would show its tail unless the cursor is moved back to 0.
    EXPECT_EQ(summary->cursorPosition(), 0) << "the start of the summary is in view";
    EXPECT_EQ(summary->toolTip(), kSummary);
    EXPECT_FALSE(platform::markedNotFitting(*summary));

    // A figure typed shorter shows whole again, with no tooltip.
    amount->setText(QStringLiteral("9.5"));
    // No events are processed in between, so the mark and tooltip have to follow the text change
    // at once.
    EXPECT_FALSE(platform::markedNotFitting(*amount));
    EXPECT_TRUE(amount->toolTip().isEmpty());
    EXPECT_TRUE(testsupport::showsWhole(*amount));
}

// The preview's scroll bars, whether the bill needs them or not, draw their
// thumb darker than the track, as every scroll bar of the program does.
TEST_F(PreviewFigures, ThePreviewsScrollBarsDrawTheirThumbDarkerThanTheTrack) {
    testsupport::Boxes boxes;
    auto& w = platform::form<frm自定义票据打印>();
    w.show();
    w.获取调换票处理数据({QStringLiteral("收据"), QStringLiteral("乙公司"), "", {{"物业费", kSummary, "", kQuantity, "100", kAmount}}});
    QCoreApplication::processEvents();
    for (QScrollBar* bar : {w.HScroll1, w.VScroll1}) {
        SCOPED_TRACE(bar == w.HScroll1 ? "horizontal" : "vertical");
        // Without a range to scroll, the thumb would leave no bare track to compare it with.
        ASSERT_GT(bar->maximum(), bar->minimum());
        QStyleOptionSlider opt;
        // initFrom copies only the general widget state. The style works out the thumb's place
        // from the range, position and page step, so these are copied from the bar by hand.
        opt.initFrom(bar);
        opt.subControls = QStyle::SC_All;
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        const bool across = bar->orientation() == Qt::Horizontal;
        const QImage drawn = bar->grab().toImage();
        // Mean grey, 0 for black to 255 for white, along the bar's centre line over [from, to). An
        // empty range gives 0, so a missing stretch of track fails the comparison below instead of
        // dividing by zero.
        const auto lightness = [&](int from, int to) {
            double sum = 0;
            int n = 0;
            for (int i = from; i < to; ++i, ++n)
                sum += qGray(across ? drawn.pixel(i, drawn.height() / 2) : drawn.pixel(drawn.width() / 2, i));
            return sum / std::max(n, 1);
        };
        const int start = across ? thumb.left() : thumb.top(), end = across ? thumb.right() : thumb.bottom();
        const int length = across ? bar->width() : bar->height();
        // The margins keep the thumb's edges and the bar's far end out of the samples. With a
        // thumb at 20..119 on a bar 400 long, pixels 23..115 are compared with 122..379.
        EXPECT_LT(lightness(start + 3, end - 3), lightness(end + 3, length - 20)) << start << ".." << end << " of " << length;
    }
}
