// What a grid cell shows of a text too wide for it, and where the grid's
// scroll bars stand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QStyle>

#include "platform/fit_text.h"
#include "platform/fonts.h"
#include "platform/grid.h"
#include "support/fit_check.h"
#include "support/slider_of.h"

using namespace platform;

namespace {

QFont gridFont(double points = 9) { return makeFont(QStringLiteral("宋体"), points); }

double widthOf(const QString& text, double points) { return QFontMetricsF(gridFont(points)).horizontalAdvance(text); }

using testsupport::sliderOf;

}  // namespace

TEST(FitShownText, FiguresAreWholeSmallerOrMarkedAndTextsKeepTheirBeginning) {
    testsupport::ProgramFont programFont;
    const QString amount = QStringLiteral("123456789.12");
    const QString name = QStringLiteral("增值税应税服务科目名称");
    enum Kind { Whole, Smaller, Marked, CutAtEnd };
    struct Case {
        const char* what;
        QString text;
        double width;
        Kind kind;
    };
    const Case cases[] = {
        {"an amount that fits", amount, widthOf(amount, 9), Whole},
        {"an amount a size smaller", amount, widthOf(amount, 8), Smaller},
        {"an amount at the smallest size", amount, widthOf(amount, kSmallestShownSize), Smaller},
        {"an amount too wide for any size", amount, widthOf(amount, kSmallestShownSize) - 1, Marked},
        {"a negative amount with separators", QStringLiteral("-1,234,567.89"), widthOf(QStringLiteral("-1,234,567.89"), 7), Smaller},
        {"a quantity", QStringLiteral("1234567.8912"), widthOf(QStringLiteral("4567.8912"), 9), Smaller},
        {"a date", QStringLiteral("2026-12-14"), widthOf(QStringLiteral("2026-12"), 9), Smaller},
        {"a rate", QStringLiteral("13%"), 4, Marked},
        {"a text that fits", name, widthOf(name, 9) + 1, Whole},
        {"a text too wide", name, widthOf(name, 9) / 2, CutAtEnd},
        {"a text with digits", QStringLiteral("2026年12月物业费"), widthOf(QStringLiteral("2026年"), 9), CutAtEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShownText s = fitShownText(c.text, gridFont(9), c.width);
        switch (c.kind) {
        case Whole:
            EXPECT_EQ(s.text, c.text);
            EXPECT_EQ(s.pointSize, 9);
            EXPECT_TRUE(s.toolTip.isEmpty());
            break;
        case Smaller:
            EXPECT_EQ(s.text, c.text);
            EXPECT_LT(s.pointSize, 9);
            EXPECT_GE(s.pointSize, kSmallestShownSize);
            EXPECT_LE(widthOf(c.text, s.pointSize), c.width);
            EXPECT_TRUE(s.toolTip.isEmpty()) << "shown whole, so nothing to add";
            break;
        case Marked:
            EXPECT_EQ(s.text, kNotFittingMark);
            EXPECT_EQ(s.toolTip, c.text);
            break;
        case CutAtEnd:
            EXPECT_TRUE(s.text.endsWith(u'…')) << s.text.toStdString();
            EXPECT_TRUE(c.text.startsWith(s.text.chopped(1))) << s.text.toStdString();
            EXPECT_GT(s.text.size(), 1);
            EXPECT_EQ(s.pointSize, 9);
            EXPECT_LE(widthOf(s.text, 9), c.width);
            EXPECT_EQ(s.toolTip, c.text);
            break;
        }
    }
    for (const char* figure : {"0.00", "-12.5", "1,234.00", "13%", "2009/01/08", "12:30:00", "+5"})
        EXPECT_TRUE(isFigureText(QString::fromUtf8(figure))) << figure;
    for (const char* text : {"", " ", "-", "A01", "合计", "1号楼", "12x"})
        EXPECT_FALSE(isFigureText(QString::fromUtf8(text))) << text;
}

// A grid as the receipt window's item grid has it: narrow figure columns
// right-aligned, a subject column too narrow for its text.
TEST(FlexGrid, ACellTooNarrowShowsItsFigureWholeOrMarkedAndItsTextFromTheStartWithTooltips) {
    testsupport::ProgramFont programFont;
    FlexGrid g;
    g.resize(700, 200);
    g.show();
    g.setCols(4);
    g.setRows(3);
    const QString amount = QStringLiteral("123456789.12");
    const QString tax = QStringLiteral("14193679.84");
    const QString subject = QStringLiteral("现代服务业*物业管理服务费");
    g.setColAlignment(1, AlignRightCenter);
    g.setColAlignment(2, AlignRightCenter);
    g.setTextMatrix(1, 1, amount);
    g.setTextMatrix(1, 2, tax);
    g.setTextMatrix(1, 3, subject);
    g.setTextMatrix(2, 1, QStringLiteral("1.00"));
    const int pad = 4 * GridModel::kTwipsPerPixel;  // the grid's gaps beside a text
    // Column 1 fits the amount only in a smaller size; column 2 not even in
    // the smallest; column 3 holds half the subject.
    g.setColWidth(1, int(widthOf(amount, 7.5) + 1) * GridModel::kTwipsPerPixel + pad);
    g.setColWidth(2, int(widthOf(tax, kSmallestShownSize) - 2) * GridModel::kTwipsPerPixel + pad);
    g.setColWidth(3, int(widthOf(subject, 9) / 2) * GridModel::kTwipsPerPixel + pad);
    QCoreApplication::processEvents();

    const ShownText a = g.shownText(1, 1);
    EXPECT_EQ(a.text, amount);
    EXPECT_LT(a.pointSize, 9);
    EXPECT_TRUE(g.cellToolTip(1, 1).isEmpty());

    const ShownText t = g.shownText(1, 2);
    EXPECT_EQ(t.text, kNotFittingMark);
    EXPECT_EQ(g.cellToolTip(1, 2), tax);

    const ShownText s = g.shownText(1, 3);
    EXPECT_TRUE(s.text.startsWith(subject.left(3))) << s.text.toStdString();
    EXPECT_TRUE(s.text.endsWith(u'…'));
    EXPECT_EQ(g.cellToolTip(1, 3), subject) << "a cut text reads whole in its tooltip";

    EXPECT_EQ(g.shownText(2, 1).text, QStringLiteral("1.00"));
    EXPECT_EQ(g.shownText(2, 1).pointSize, 9);
    EXPECT_TRUE(g.cellToolTip(2, 1).isEmpty());
}

// Headers padded with blanks to widen their column, as the expiry
// reminder's, the approval panel's and the attachment panel's are: the
// blanks at the end are no text to cut, so a header whose characters fit
// shows them whole, without "…" or tooltip; one that does not is cut after
// its characters, not in its blanks.
TEST(FlexGrid, BlanksAtTheEndOfAHeaderAreNotCut) {
    testsupport::ProgramFont programFont;
    FlexGrid g;
    g.resize(900, 200);
    g.show();
    g.setFormatString(QStringLiteral("^序  |<合同类型名称%1|<审批意见%2|<路径及文件名%3")
                          .arg(QString(179, u' '), QString(40, u' '), QString(88, u' ')));
    const int pad = 4 * GridModel::kTwipsPerPixel;
    const QStringList names{QStringLiteral("合同类型名称"), QStringLiteral("审批意见"), QStringLiteral("路径及文件名")};
    for (int c = 1; c <= 3; ++c) g.setColWidth(c, int(widthOf(names[c - 1], 9) + 2) * GridModel::kTwipsPerPixel + pad);
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        const ShownText shown = g.shownText(0, c);
        EXPECT_EQ(shown.text.trimmed(), names[c - 1]);
        EXPECT_FALSE(shown.text.contains(u'…')) << shown.text.toStdString();
        EXPECT_EQ(shown.pointSize, 9);
        EXPECT_TRUE(g.cellToolTip(0, c).isEmpty());
    }
    // Narrower than its characters: cut after what fits of them.
    g.setColWidth(2, int(widthOf(names[1], 9) * 3 / 4) * GridModel::kTwipsPerPixel + pad);
    const ShownText cut = g.shownText(0, 2);
    EXPECT_TRUE(cut.text.startsWith(names[1].left(1))) << cut.text.toStdString();
    EXPECT_TRUE(cut.text.endsWith(u'…'));
    EXPECT_FALSE(cut.text.contains(u' ')) << cut.text.toStdString();
    EXPECT_EQ(g.cellToolTip(0, 2).trimmed(), names[1]);
}

// The horizontal scroll bar shows where the view is: at its left end while
// the first columns show, moving right as the grid scrolls right; its thumb is
// what stands out from the track. The grid with a fixed column, as most have,
// and without one, as the bill query's item grid is made.
TEST(FlexGrid, TheHorizontalScrollBarRunsLeftToRightWithTheColumns) {
    for (int fixedCols : {1, 0}) {
        SCOPED_TRACE(fixedCols);
        QWidget window;
        window.resize(700, 300);
        auto* g = new FlexGrid(&window);
        g->setGeometry(8, 10, 600, 200);
        window.show();
        g->setCols(20);
        g->setRows(1);
        g->setFixedCols(fixedCols);
        g->setColWidth(-1, 1500);
        for (int c = 14; c < 20; ++c) g->setColWidth(c, 0);  // hidden columns, as the contract list has
        for (int r = 1; r <= 30; ++r) {
            g->setRows(r + 1);
            for (int c = 0; c < g->cols(); ++c) g->setTextMatrix(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();  // the scroll bars shown are laid out
        ASSERT_GT(g->horizontalScrollBar()->width(), 400);

        for (QScrollBar* bar : {g->horizontalScrollBar(), g->verticalScrollBar()}) {
            SCOPED_TRACE(bar->orientation() == Qt::Horizontal ? "horizontal" : "vertical");
            EXPECT_FALSE(bar->invertedAppearance());
            EXPECT_EQ(bar->layoutDirection(), Qt::LeftToRight);
            EXPECT_EQ(bar->value(), bar->minimum());
            EXPECT_GT(bar->maximum(), bar->minimum());
        }
        EXPECT_EQ(g->leftCol(), fixedCols);
        EXPECT_TRUE(g->colIsVisible(0)) << "the first column shows";
        EXPECT_EQ(g->topRow(), 1);

        QScrollBar* h = g->horizontalScrollBar();
        const QRect start = sliderOf(*h);
        EXPECT_LT(start.center().x(), h->width() / 2) << "the thumb stands at the left while the first columns show";
        // As drawn: the thumb is darker than the rest of the track, so it is
        // the thumb the eye follows.
        const QImage drawn = h->grab().toImage();
        const auto lightness = [&](int x0, int x1) {
            double sum = 0;
            int n = 0;
            for (int x = x0; x < x1; ++x, ++n) sum += qGray(drawn.pixel(x, drawn.height() / 2));
            return sum / std::max(n, 1);
        };
        const QRect track = h->style()->subControlRect(QStyle::CC_ScrollBar, nullptr, QStyle::SC_ScrollBarGroove, h);
        EXPECT_LT(lightness(start.left() + 3, start.right() - 3), lightness(start.right() + 3, h->width() - 20))
            << "thumb " << start.left() << ".." << start.right() << " of " << h->width() << ", track from " << track.left();

        h->setValue(h->value() + 3);
        QCoreApplication::processEvents();
        EXPECT_EQ(g->leftCol(), fixedCols + 3);
        EXPECT_GT(sliderOf(*h).x(), start.x());

        g->setLeftCol(g->cols() - 1);
        EXPECT_EQ(h->value(), h->maximum());
        EXPECT_GT(sliderOf(*h).center().x(), h->width() / 2);
    }
}

// The thumb is the darker part of every scroll bar of the program, the
// grid's and any other (the bill preview's), enabled or not: drawn lighter
// than its track, a disabled grid's bar reads as scrolled to the far right.
TEST(FlexGrid, EveryScrollBarsThumbIsDarkerThanItsTrackEnabledOrNot) {
    QWidget window;
    window.resize(700, 300);
    auto* g = new FlexGrid(&window);
    g->setGeometry(8, 10, 600, 200);
    g->setCols(20);
    g->setRows(40);
    g->setColWidth(-1, 1500);
    auto* plain = new QScrollBar(Qt::Horizontal, &window);
    plain->setGeometry(8, 250, 600, 17);
    plain->setRange(0, 300);
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (QScrollBar* bar : {g->horizontalScrollBar(), plain}) {
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(bar == plain ? "a plain bar" : "the grid's bar") + (enabled ? ", enabled" : ", disabled"));
            (bar == plain ? static_cast<QWidget*>(plain) : g)->setEnabled(enabled);
            QCoreApplication::processEvents();
            ASSERT_GT(bar->maximum(), bar->minimum());
            const QRect thumb = sliderOf(*bar);
            const QImage drawn = bar->grab().toImage();
            const auto lightness = [&](int x0, int x1) {
                double sum = 0;
                int n = 0;
                for (int x = x0; x < x1; ++x, ++n) sum += qGray(drawn.pixel(x, drawn.height() / 2));
                return sum / std::max(n, 1);
            };
            EXPECT_LT(lightness(thumb.left() + 3, thumb.right() - 3), lightness(thumb.right() + 3, bar->width() - 20))
                << "thumb " << thumb.left() << ".." << thumb.right() << " of " << bar->width();
        }
    }
}
