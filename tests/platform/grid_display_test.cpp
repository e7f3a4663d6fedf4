// What a grid cell shows of a text too wide for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>

#include "platform/fit_text.h"
#include "platform/fonts.h"
#include "platform/grid.h"
#include "support/fit_check.h"

using namespace platform;

namespace {

QFont gridFont(double points = 9) { return makeFont(QStringLiteral("宋体"), points); }

double widthOf(const QString& text, double points) { return QFontMetricsF(gridFont(points)).horizontalAdvance(text); }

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
